#pragma once
// The PAC helper functions written in JavaScript; dnsResolve, myIpAddress and shExpMatch are
// native and installed by the evaluator before this runs.

#include <string_view>

namespace kvx {

extern const std::string_view CPacHelpersScript;

}  // namespace kvx
