#pragma once
// The self-update manager. A pending update program is a file of the update folder whose name
// starts with the prefix and ends with ".exe" (ASCII case ignored). It runs only from a folder
// that its trusted owner (root) alone may write, when the file is that owner's, written by it
// alone, and its "<file>.sign" list holds a signature the update key accepts; anything else is
// logged and left where it is. Finalize deletes the folder. Main thread.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "client/KVXSelfUpdateManager.h"
#include "config/credentials/KVXDigestVerify.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/os/KVXFileSystem.h"
#include "platform/KVXProgramExecutor.h"

namespace kvx {

struct TKVXSelfUpdateOptions {
  std::function<uint32_t()> Random;  // 0 to 2147483646; empty: a random generator
  std::string ProgramDir;            // where the programs' logs go; empty: the program folder
  std::string PublicKeyFile;         // empty: the built-in update key (GetUpdatePublicKeyFile)
  TKVXPtr<IKVXDigestVerify> DigestVerify;  // empty: TKVXDigestVerify
  uid_t TrustedOwner = 0;
};

class TKVXSelfUpdateManager : public TFinalizableInterfacedObject,
                              public virtual IKVXSelfUpdateManager {
 public:
  // The executor ("we") and the file system ("fs") are required, the folder and the prefix are
  // trimmed of spaces and must not be empty.
  TKVXSelfUpdateManager(TKVXPtr<IKVXProgramExecutor> AWindowsProgramExecutor,
                        const std::string& AUpdateDirectory, const std::string& ASelfUpdatePrefix,
                        TKVXPtr<IKVXFileSystem> AFileSystem, TKVXSelfUpdateOptions AOptions = {});

  void ExecuteUpdatePrograms() override;
  void Finalize() override;

 private:
  bool MayRun(const std::string& AFileName);
  std::string NewName(const std::string& AFileName);

  TKVXPtr<IKVXProgramExecutor> FWindowsProgramExecutor;
  TKVXPtr<IKVXFileSystem> FFileSystem;
  std::string FUpdateDirectory;  // ends with a separator
  std::string FUpdatePrefix;
  TKVXSelfUpdateOptions FOptions;
};

}  // namespace kvx
