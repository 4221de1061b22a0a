#pragma once
// The registry as the client sees it, and the registration to start at logon. On this platform
// the user's keys live in an ini file of the configuration folder (one section per key path) and
// the machine's keys are the read-only policy file; the start at logon is an XDG autostart entry.
// Stateless interfaces; callers serialise their own use of one key.

#include <cstdint>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class TKVXRootKey : uint8_t { rkCurrentUser, rkLocalMachine };
constexpr TKVXRootKey HKEY_CURRENT_USER = TKVXRootKey::rkCurrentUser;
constexpr TKVXRootKey HKEY_LOCAL_MACHINE = TKVXRootKey::rkLocalMachine;

// Key of the client's own user values and the flag of the first-run default.
constexpr const char* KVXClientUserKey = "\\SOFTWARE\\Varnel Soft\\Quillon\\Client";
constexpr const char* KVXRunAtStartupDefinedValue = "RunAtStartupDefined";

// An empty AKey is a programming error ("k"). Reads give empty, false or 0 when the key or the
// value is missing; a value stored with another type raises ERegistryException.
class IKVXWindowsRegistryEditor : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C18F4A6B-2E73-4D95-A0B8-9D5C36E1F27A}");
  virtual std::string ReadStringValue(TKVXRootKey ARootKey, const std::string& AKey,
                                      const std::string& AName) = 0;
  // Empty AValue ("v") and a key that cannot be made ("ok:" + key) are programming errors.
  virtual void WriteStringValue(TKVXRootKey ARootKey, const std::string& AKey,
                                const std::string& AName, const std::string& AValue) = 0;
  // A deletion that fails is a programming error ("dv:" + key + "\" + name).
  virtual void DeleteStringValue(TKVXRootKey ARootKey, const std::string& AKey,
                                 const std::string& AName) = 0;
  virtual bool ReadBooleanValue(TKVXRootKey ARootKey, const std::string& AKey,
                                const std::string& AName) = 0;
  virtual void WriteBooleanValue(TKVXRootKey ARootKey, const std::string& AKey,
                                 const std::string& AName, bool AValue) = 0;
  virtual int32_t ReadIntegerValue(TKVXRootKey ARootKey, const std::string& AKey,
                                   const std::string& AName) = 0;
  virtual void WriteIntegerValue(TKVXRootKey ARootKey, const std::string& AKey,
                                 const std::string& AName, int32_t AValue) = 0;
  // True when the key does not exist; else whether it (and its sub-keys) could be deleted.
  virtual bool DeleteKey(TKVXRootKey ARootKey, const std::string& AKey) = 0;
};

// Errors are logged, never passed on.
class IKVXRunAtStartupRegistrar : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4E9B27D3-6A1F-4C08-B5E2-83D0F9A76C51}");
  // Writes (or refreshes) the entry that starts this program hidden at logon.
  virtual void RegisterCurrentProgram() = 0;
  virtual void UnregisterCurrentProgram() = 0;
  virtual bool IsRegistered() = 0;
};

}  // namespace kvx
