/*
 * Implements the shared test helpers: a unique temporary folder that is removed with its owner, a
 * once-per-process test home, a polling wait and a whole-file read. The test home's environment
 * must be set before the client's paths are recomputed and its bindings are made.
 */
#include "KVXClientTestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "client/KVXClientFactoryBindings.h"
#include "foundation/os/KVXPath.h"

namespace kvx::test {

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvx-client-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so the buffer then names the new folder; any failure
  // throws.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(FPath, ignored);
}

const std::filesystem::path& ClientTestHome() {
  static const std::filesystem::path home = [] {
    // Static, so the folder outlives every test and the environment never points at a deleted
    // path.
    static TTempDir dir;
    const auto root = dir.Path();
    std::filesystem::create_directories(root / "home" / ".config");
    std::filesystem::create_directories(root / "run");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::unsetenv("VARNEL_CONFIG_FILE");
    // Runs after the setenv calls so the recomputed paths and the bindings see the test home.
    RecomputePathsForTests({});
    InitializeClientFactoryBindings();
    return root;
  }();
  return home;
}

bool WaitFor(const std::function<bool()>& APredicate, std::chrono::milliseconds ATimeout) {
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  // A predicate that already holds returns true even with a zero time-out.
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string ReadFileText(const std::filesystem::path& AFile) {
  // Binary mode keeps any carriage returns; a file that cannot be opened gives an empty string.
  std::ifstream in(AFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kvx::test
