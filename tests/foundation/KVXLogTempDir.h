#pragma once
// A fresh folder under the system's temporary folder, removed with its content.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kvx::test {

struct TTempDir {
  std::filesystem::path Path;
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvxlogXXXXXX").string();
    Path = ::mkdtemp(tmpl.data());
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::string operator/(const std::string& AName) const { return (Path / AName).string(); }
};

inline std::string ReadAll(const std::string& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::string& AFile, const std::string& AText) {
  std::ofstream(AFile, std::ios::binary) << AText;
}

}  // namespace kvx::test
