#pragma once
// The process-wide table of remotable interfaces: the one-way remote call layer finds the type
// description of the interface a call names by its identity. Registration runs during start-up;
// lookups come from any thread.

#include <cstdint>
#include <string>
#include <utility>

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class TKVXTypeKind : uint8_t { tkUnknown, tkInterface, tkClass, tkRecord };

// The type description of a registrable type. Descriptions live for the whole process (they are
// static tables); the remote call layer's interface descriptions derive from this one.
struct TKVXInvokeTypeInfo {
  TKVXTypeKind Kind = TKVXTypeKind::tkUnknown;
  std::string Name;
  TKVXGuid IID;  // interfaces only

  TKVXInvokeTypeInfo() = default;
  TKVXInvokeTypeInfo(TKVXTypeKind AKind, std::string AName, const TKVXGuid& AIID = {})
      : Kind(AKind), Name(std::move(AName)), IID(AIID) {}
  virtual ~TKVXInvokeTypeInfo() = default;
};

class IKVXInvokeRegistry : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9FFCEB91-4C4B-48CD-8D4A-E48B5450AE9F}");
  // Neither other kinds nor repeated registrations are refused.
  virtual void RegisterInterface(const TKVXInvokeTypeInfo* aTypeInfo) = 0;
  // The latest registered interface description with that identity, nullptr when none.
  virtual const TKVXInvokeTypeInfo* GetInterfaceTypeInfo(const TKVXGuid& aIID) = 0;
};

// The current registry; a list-based one is made on first use when none was set.
TKVXPtr<IKVXInvokeRegistry> GetInvokeRegistry();
// Replaces the current registry (the previous one is released).
void SetInvokeRegistry(const TKVXPtr<IKVXInvokeRegistry>& ARegistry);

}  // namespace kvx
