#pragma once
// What a second instance of the client uses to hand its command line to the running one.

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXLaunchParamSender : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B2D7E94-1C3A-4F68-9E05-8A7C3D1B6F42}");
  // Sends the parameters (or, without any, asks the running instance to come to the front).
  // True once the running instance acknowledged them.
  virtual bool SendLaunchParams() = 0;
};

}  // namespace kvx
