#pragma once
// The program executor on fork/exec and process descriptors. Stateless apart from its waits.

#include <chrono>

#include "platform/KVXProgramExecutor.h"

namespace kvx {

struct TKVXProgramExecutorOptions {
  std::chrono::milliseconds CloseWait{3000};      // before the process is asked to end
  std::chrono::milliseconds TerminateWait{3000};  // after SIGTERM
  std::chrono::milliseconds KillWait{3000};       // after SIGKILL, before the warning
};

class TKVXProgramExecutor : public TKVXInterfacedObject, public IKVXProgramExecutor {
 public:
  explicit TKVXProgramExecutor(TKVXProgramExecutorOptions AOptions = {});

  bool Exec(const std::string& AProgramPath, const std::string& AWorkDir,
            const std::vector<std::string>& AArguments, uint32_t& AExitCode, bool AWait) override;
  bool Execute(const std::string& ACommandLine, const std::string& AWorkDir, int AShowWindow,
               TKVXProcessInformation& AProcessInfo) override;
  bool CloseProcess(uint32_t AProcessId) override;
  void CloseHandles(TKVXProcessInformation& AProcessInfo) override;
  bool WaitForTerminate(uint32_t AProcessId, uint32_t ATimeout) override;

 private:
  TKVXProgramExecutorOptions FOptions;
};

}  // namespace kvx
