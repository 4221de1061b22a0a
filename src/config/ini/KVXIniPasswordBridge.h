#pragma once
// The one place where config.ini meets the password store: the proxy password is kept in memory
// in the clear and written in its protected form. Any thread.

#include "config/ini/KVXIniSecureText.h"

namespace kvx {

// A value already in a stored password form comes back unchanged; a clear one is protected. An
// empty value that kept an undecodable stored form gives that form back.
TKVXIniSecureText ProtectIniProxyPassword(const TKVXIniSecureText& AValue);
// A protected value comes back in the clear; any other value unchanged. A value that cannot be
// turned back (protected under another key, damaged) raises EKVXIniValueNotDecoded.
TKVXIniSecureText UnprotectIniProxyPassword(const TKVXIniSecureText& AValue);
// The store's process-wide switch for protecting with the machine key, set at once.
void SetIniCryptProtectLocalMachine(bool AValue);
bool IniIsStoredPasswordForm(const TKVXIniSecureText& AValue);
// False while no password store is linked in: clear passwords are then not written.
bool IniPasswordProtectionAvailable();

}  // namespace kvx
