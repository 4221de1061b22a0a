#pragma once
// What the server tells about itself before sign-in. Built on a worker, read on the main
// thread as a clone.

#include <cstdint>
#include <string>

#include "foundation/object/KVXCloneable.h"
#include "foundation/text/KVXProgramVersion.h"

namespace kvx {

class IKVXVersionInfos : public virtual IKVXCloneable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{94F2B06D-3C81-4A57-B9E0-D4A71C3E2F68}");
  virtual TKVXProtocolVersion GetProtocolVersion() = 0;
  virtual std::string GetUpdPath() = 0;
  virtual std::string GetInstallerUrl() = 0;
  virtual std::string GetHelpPath() = 0;
  virtual bool GetDelegateAuth() = 0;
  virtual std::string GetCustomThemeUrl() = 0;
  virtual std::string GetCustomThemeSig() = 0;
  virtual std::string GetSupportPath() = 0;
  virtual std::string GetServerName() = 0;
  virtual bool GetPinCodeEnabled() = 0;
  virtual bool GetFreeRegistrationEnabled() = 0;
  virtual std::string GetSsoUrl() = 0;
  virtual std::string GetSsoCustomText() = 0;
  virtual bool GetOTPEnabled() = 0;
  virtual int32_t GetTOTPLength() = 0;
  // Takes protocol version, update path, installer URL, help path, server name, PIN-code and
  // free-registration flags; nothing for nullptr.
  virtual void Assign(const TKVXPtr<IKVXVersionInfos>& AVersionInfos) = 0;
};

}  // namespace kvx
