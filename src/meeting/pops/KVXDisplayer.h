#pragma once
// Where a request error goes for the user: the text with its printf-style placeholders and the
// arguments, which the displayer applies itself. True when the error was handled. Called on the
// thread of the failed request.

#include <string>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXDisplayer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2F8A6C14-9E37-4B05-8D21-C6A0E4F7B318}");
  virtual bool Display(const std::string& AMessage, const std::vector<std::string>& AArgs) = 0;
};

}  // namespace kvx
