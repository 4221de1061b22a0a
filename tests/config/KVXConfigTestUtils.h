/*
 * Creates throwaway folders, writes and reads whole files as raw bytes, finds fixture files under
 * the source tree, and captures log output. TScopedLog builds a TLogRecorder and installs it as
 * the global utils log hook, so warnings and errors raised by the code under test collect in two
 * lists the test can read afterwards. When the scope ends the hook is set to null, so no hook is
 * installed after it rather than any earlier one.
 */
#pragma once
// Temporary folders, file helpers and a log recorder for the configuration tests.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx::test {

class TTempDir {
 public:
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvxcfgXXXXXX").string();
    // mkdtemp replaces the trailing X's in the buffer in place and creates the folder with access
    // for the owner only.
    FPath = ::mkdtemp(tmpl.data());
  }
  ~TTempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(FPath, ec);
  }
  std::string File(const std::string& AName) const { return (FPath / AName).string(); }

 private:
  std::filesystem::path FPath;
};

inline void WriteFile(const std::string& AFile, const std::string& ABytes) {
  // The temporary stream is flushed and closed at the end of this statement.
  std::ofstream(AFile, std::ios::binary) << ABytes;
}

inline std::string ReadFile(const std::string& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string Fixture(const std::string& AName) {
  return std::string(KVX_TEST_SOURCE_DIR) + "/config/fixtures/" + AName;
}

// Records warnings and errors while installed.
class TLogRecorder : public TKVXUtilsLogHook {
 public:
  void LogWarning(TKVXLogSelf, std::string_view Msg) override {
    // The lock lets the code under test log from other threads while a test reads the lists.
    std::lock_guard l(FLock);
    FWarnings.emplace_back(Msg);
  }
  void LogError(TKVXLogSelf, std::string_view Msg) override {
    std::lock_guard l(FLock);
    FErrors.emplace_back(Msg);
  }
  std::vector<std::string> Warnings() {
    std::lock_guard l(FLock);
    return FWarnings;
  }
  std::vector<std::string> Errors() {
    std::lock_guard l(FLock);
    return FErrors;
  }

 private:
  std::mutex FLock;
  std::vector<std::string> FWarnings;
  std::vector<std::string> FErrors;
};

// Installs a recorder for the lifetime of the scope.
class TScopedLog {
 public:
  TScopedLog() : FRecorder(MakeKVX<TLogRecorder>()) { SetGlobalUtilsLog(FRecorder); }
  ~TScopedLog() { SetGlobalUtilsLog(nullptr); }
  TLogRecorder& operator*() { return *FRecorder; }
  TLogRecorder* operator->() { return FRecorder.get(); }

 private:
  TKVXPtr<TLogRecorder> FRecorder;
};

}  // namespace kvx::test
