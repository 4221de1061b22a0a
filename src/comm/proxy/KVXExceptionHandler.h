#pragma once
// Reports a failed request to the user and says whether to try it again. Implemented by the
// users of the proxy manager; called on the thread of the failed request.

#include <exception>
#include <string>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXExceptionHandler : public virtual IKVXInterface {
 public:
  virtual bool Handle(const std::exception& AException,
                      const std::vector<std::string>& AArguments) = 0;
};

}  // namespace kvx
