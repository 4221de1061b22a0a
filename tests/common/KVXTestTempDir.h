/*
 * A temporary folder made by mkdtemp, whose destructor first grants the owner full rights on every
 * entry and then removes the tree, plus whole-file binary read and write helpers.
 */
#pragma once
// A fresh folder under the system's temporary folder (or another base), removed with its content,
// read-only sub-folders included.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kvx::test {

struct TTempDir {
  std::filesystem::path Path;
  explicit TTempDir(const std::filesystem::path& ABase = std::filesystem::temp_directory_path()) {
    std::string tmpl = (ABase / "kvxtestXXXXXX").string();
    // mkdtemp replaces the six X's in place, so the string's own writable buffer is passed; on
    // failure the constructor throws and names the base.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed in " + ABase.string());
    Path = tmpl;
  }
  ~TTempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Errors are swallowed: the walk stops at the first one, from iteration or from permissions,
    // and remove_all then removes what it can.
    for (auto it = fs::recursive_directory_iterator(Path, ec); !ec && it != fs::end(it);
         it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Path, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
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
