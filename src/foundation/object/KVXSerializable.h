#pragma once
// Objects that travel as byte strings.

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXSerializable : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{79AEEB55-75CD-4541-A800-84F68F180DC8}");
  virtual std::string Serialize() = 0;
  virtual void Unserialize(const std::string& From, int Position = 0) = 0;
};

}  // namespace kvx
