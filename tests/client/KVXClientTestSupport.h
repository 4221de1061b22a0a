#pragma once
// Shared pieces of the client tests: a temporary folder, a home for the in-process tests, and a
// condition poll with a time-out.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace kvx::test {

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// Once per process: HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR in a temporary folder that lives
// until the process ends, the paths computed again from them, and the client's bindings made.
const std::filesystem::path& ClientTestHome();

// Polls APredicate every few milliseconds until it holds or ATimeout passes. The default ceiling
// is generous: CI may run on two busy cores under a sanitizer.
bool WaitFor(const std::function<bool()>& APredicate,
             std::chrono::milliseconds ATimeout = std::chrono::milliseconds(60000));

std::string ReadFileText(const std::filesystem::path& AFile);

}  // namespace kvx::test
