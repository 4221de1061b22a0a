#pragma once
// Who the signed-in user is and how to reach the server, and the store of the user's REST
// tokens. Any thread: every read and write takes the object's own lock for that one access.

#include <string>

#include "config/credentials/KVXSecureString.h"
#include "config/credentials/KVXUserToken.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class TKVXConnectInfosErrorState {
  esNone,
  esUserIsDisabled,
  esSSOAuthenticationFailed,
  esCredentialsExpired
};

// The REST token store. Lock/Unlock is the callers' lock around a read-renew-write sequence;
// single reads and writes never take it.
class IKVXRESTConnectInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C1A5218A-3058-4C59-B569-A8433AC20009}");
  // Drops the tokens and sets LastUpdate to 0.
  virtual void Clear() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // When the tokens were last renewed, as a day count; 0 means never.
  virtual double GetLastUpdate() = 0;
  virtual void SetLastUpdate(double AValue) = 0;
  virtual TKVXPtr<IUserToken> GetTokens() = 0;
  virtual void SetTokens(TKVXPtr<IUserToken> AValue) = 0;
};

// The local time now in the store's unit: days since 1899-12-30 00:00, the fraction being the
// time of day.
double LocalDayCountNow();

class IKVXBaseConnectInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E2BAF7BB-7ACA-4CD2-B258-F938E3E6DA91}");
  virtual std::string GetVMMSAddress() = 0;
  virtual std::string GetLogin() = 0;
  // The password in a stored form ("wc:", "jwt:", ...).
  virtual TKVXSecureString GetPassword() = 0;
  virtual TKVXSecureString GetOAuthId() = 0;
  virtual std::string GetCaptcha() = 0;
  virtual std::string GetChallenge() = 0;
  virtual void SetVMMSAddress(const std::string& AValue) = 0;
  virtual void SetLogin(const std::string& AValue) = 0;
  virtual void SetPassword(const TKVXSecureString& AValue) = 0;
  virtual void SetOAuthId(const TKVXSecureString& AValue) = 0;
  virtual void SetCaptcha(const std::string& AValue) = 0;
  virtual void SetChallenge(const std::string& AValue) = 0;
  // The same store object is shared, not copied.
  virtual void SetREST(TKVXPtr<IKVXRESTConnectInfos> AValue) = 0;
  virtual TKVXPtr<IKVXRESTConnectInfos> GetREST() = 0;
};

class IKVXConnectInfos : public virtual IKVXBaseConnectInfos {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C2AEF7BB-7ACA-4CD2-B258-F938E3E6DA91}");
  virtual std::string GetOnlineHelp() = 0;
  virtual bool GetDelegateAuth() = 0;
  virtual std::string GetFirstName() = 0;
  virtual std::string GetLastName() = 0;
  // The full name sent by the server, else first name, a blank and last name.
  virtual std::string GetFullName() = 0;
  virtual void SetFullName(const std::string& AValue) = 0;
  virtual std::string GetEmail() = 0;
  virtual std::string GetUsername() = 0;
  virtual void SetOnlineHelp(const std::string& AValue) = 0;
  virtual void SetDelegateAuth(bool AValue) = 0;
  virtual void SetFirstName(const std::string& AValue) = 0;
  virtual void SetLastName(const std::string& AValue) = 0;
  virtual void SetEmail(const std::string& AValue) = 0;
  virtual void SetUsername(const std::string& AValue) = 0;
  // Forgets the signed-in user: every identity field and secret is wiped, the REST tokens are
  // dropped; the server address and the outcome of the last sign-in stay.
  virtual void Clear() = 0;
  // True while the server address, captcha, challenge, online help, login, password, first
  // name, last name and e-mail are all empty.
  virtual bool IsEmpty() = 0;
  virtual bool GetWalletPasswordEmpty() = 0;
  virtual void SetWalletPasswordEmpty(bool AValue) = 0;
  virtual bool GetIsAnonymous() = 0;
  virtual void SetIsAnonymous(bool AValue) = 0;
  virtual TKVXConnectInfosErrorState GetErrorState() = 0;
  virtual void SetErrorState(TKVXConnectInfosErrorState AValue) = 0;
};

// A new, empty connect-infos object.
TKVXPtr<IKVXConnectInfos> NewConnectInfos();

}  // namespace kvx
