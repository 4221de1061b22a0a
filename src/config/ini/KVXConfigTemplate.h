#pragma once
// The built-in template "CONFIG_TEMPLATE": the content of a new user config.ini. Any thread.

#include <string>
#include <string_view>

namespace kvx {

// The template's bytes (UTF-8 without byte-order mark, LF line ends).
std::string_view ConfigTemplate();
// Writes the template byte for byte to AFile (replacing it); EKVXIniFileError on failure.
void WriteConfigTemplate(const std::string& AFile);

}  // namespace kvx
