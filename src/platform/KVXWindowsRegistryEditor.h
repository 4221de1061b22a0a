#pragma once
// The registry stand-in: the user's keys in an ini file of the configuration folder (one section
// per key path; texts in double quotes, numbers as "dword:" and eight hex digits, as exported
// registry files write them), the machine's keys read-only from the policy file.
// Any thread; writers of the file are serialised across processes by a lock file beside it.

#include <optional>
#include <string>

#include "foundation/os/KVXRegistry.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

KVX_DECLARE_EXCEPTION(ERegistryException, EKVXException);

constexpr const char* KVXUserRegistryFileName = "registry.ini";

class TKVXWindowsRegistryEditor : public TKVXInterfacedObject, public IKVXWindowsRegistryEditor {
 public:
  // AUserFile: the user's registry file; empty means ConfigDir / "registry.ini".
  explicit TKVXWindowsRegistryEditor(std::string AUserFile = {});

  std::string ReadStringValue(TKVXRootKey ARootKey, const std::string& AKey,
                              const std::string& AName) override;
  void WriteStringValue(TKVXRootKey ARootKey, const std::string& AKey, const std::string& AName,
                        const std::string& AValue) override;
  void DeleteStringValue(TKVXRootKey ARootKey, const std::string& AKey,
                         const std::string& AName) override;
  bool ReadBooleanValue(TKVXRootKey ARootKey, const std::string& AKey,
                        const std::string& AName) override;
  void WriteBooleanValue(TKVXRootKey ARootKey, const std::string& AKey, const std::string& AName,
                         bool AValue) override;
  int32_t ReadIntegerValue(TKVXRootKey ARootKey, const std::string& AKey,
                           const std::string& AName) override;
  void WriteIntegerValue(TKVXRootKey ARootKey, const std::string& AKey, const std::string& AName,
                         int32_t AValue) override;
  bool DeleteKey(TKVXRootKey ARootKey, const std::string& AKey) override;

  const std::string& UserFile() const { return FUserFile; }

 private:
  std::optional<std::string> ReadRaw(TKVXRootKey ARootKey, const std::string& AKey,
                                     const std::string& AName);
  void WriteRaw(TKVXRootKey ARootKey, const std::string& AKey, const std::string& AName,
                const std::string& ARaw);

  std::string FUserFile;
};

}  // namespace kvx
