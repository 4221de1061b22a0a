#pragma once
// Start at logon as an XDG autostart entry, "<autostart folder>/<program name>.desktop", whose
// command quotes the program path and passes "/StartHidden". A user who disabled the entry in the
// desktop's settings (Hidden=true) stays disabled: a refresh rewrites only the command.
// Main thread.

#include <string>

#include "foundation/os/KVXRegistry.h"

namespace kvx {

struct TKVXRunAtStartupOptions {
  std::string ProgramPath;   // empty: the running executable
  std::string AutostartDir;  // empty: GetXdgConfigHome() / "autostart"
};

class TKVXRunAtStartupRegistrar : public TKVXInterfacedObject, public IKVXRunAtStartupRegistrar {
 public:
  // ARegistryEditor is required ("re").
  explicit TKVXRunAtStartupRegistrar(TKVXPtr<IKVXWindowsRegistryEditor> ARegistryEditor,
                                     TKVXRunAtStartupOptions AOptions = {});

  void RegisterCurrentProgram() override;
  void UnregisterCurrentProgram() override;
  bool IsRegistered() override;

  // The program's file name without extension.
  std::string GetRunValueName() const;
  std::string EntryFile() const;
  // The Exec value: the program path quoted and escaped for a desktop entry, then /StartHidden.
  // Empty when the path holds characters an Exec line cannot carry.
  std::string ExecCommand() const;

 private:
  TKVXPtr<IKVXWindowsRegistryEditor> FRegistryEditor;
  TKVXRunAtStartupOptions FOptions;
};

// The first-run default: on a user's first start the program is registered to start hidden at
// logon; later starts only refresh an existing registration. Errors are logged.
void InitRunAtStartup(const TKVXPtr<IKVXWindowsRegistryEditor>& ARegistryEditor,
                      const TKVXPtr<IKVXRunAtStartupRegistrar>& ARegistrar);

}  // namespace kvx
