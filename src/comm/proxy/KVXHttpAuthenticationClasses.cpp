#include "comm/proxy/KVXHttpAuthentication.h"

namespace kvx {

// No scheme is built in yet.
std::vector<TKVXAuthClass> BuiltInAuthenticationClasses() { return {}; }

}  // namespace kvx
