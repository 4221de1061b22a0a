#pragma once
// printf-style formatting in fmt's dialect (fmt::sprintf) through one compiled routine, so that
// headers need only <fmt/core.h>: <fmt/printf.h> costs every file that includes it. Any thread.

#include <string>
#include <string_view>

#include <fmt/core.h>

namespace kvx {

// AFormat with the arguments fmt::make_format_args packed; the same text fmt::sprintf gives.
std::string KVXVSprintf(std::string_view AFormat, fmt::format_args AArgs);

template <class... Args>
std::string KVXSprintf(std::string_view AFormat, const Args&... AArgs) {
  return KVXVSprintf(AFormat, fmt::make_format_args(AArgs...));
}

}  // namespace kvx
