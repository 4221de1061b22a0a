/*
 * Exposes the embedded template bytes as a string view and writes them unchanged to a file,
 * replacing its content.
 */
#include "config/ini/KVXConfigTemplate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "config/ini/KVXIniParser.h"

namespace kvx {

extern const unsigned char KVXConfigTemplateData[];
extern const size_t KVXConfigTemplateSize;

std::string_view ConfigTemplate() {
  return {reinterpret_cast<const char*>(KVXConfigTemplateData), KVXConfigTemplateSize};
}

void WriteConfigTemplate(const std::string& AFile) {
  std::FILE* f = std::fopen(AFile.c_str(), "wb");
  if (!f)
    throw EKVXIniFileError(
        fmt::format("Cannot create file \"{}\". {}", AFile, std::strerror(errno)));
  const std::string_view data = ConfigTemplate();
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // errno is saved right after the write so that fclose cannot change it before the message is
  // built.
  const int err = errno;
  // The file is closed even after a short write, and a failure of either step is reported.
  if (std::fclose(f) != 0 || !ok)
    throw EKVXIniFileError(fmt::format("Cannot write file \"{}\". {}", AFile, std::strerror(err)));
}

}  // namespace kvx
