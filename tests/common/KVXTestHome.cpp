// Every test process gets a home of its own, so nothing a test writes (configuration, keys,
// registry, reports) lands in the real user's folders. Runs before main.
#include <openssl/crypto.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

struct TTestHome {
  std::string Dir;
  TTestHome() {
    // Pool workers may end after the exit handlers; OpenSSL's own clean-up at exit would leave
    // their per-thread state behind, so it never runs (the process ends anyway).
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    if (getenv("KVX_KEEP_HOME")) return;
    char pattern[] = "/tmp/kvx-test-home-XXXXXX";
    if (!mkdtemp(pattern)) return;
    Dir = pattern;
    setenv("HOME", Dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Dir + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Dir + "/.local/share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (Dir + "/run").c_str(), 1);
    std::filesystem::create_directories(Dir + "/run");
    std::filesystem::permissions(Dir + "/run", std::filesystem::perms::owner_all);
    unsetenv("VARNEL_CONFIG_FILE");
    setenv("VARNEL_POLICY_FILE", (Dir + "/no-policy.ini").c_str(), 1);
  }
  ~TTestHome() {
    std::error_code ec;
    if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
  }
};

TTestHome GTestHome;

}  // namespace
