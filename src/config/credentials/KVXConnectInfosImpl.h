/*
 * Declares the concrete connect-infos types and the accessors for the process-wide connect-infos
 * object. TKVXConnectInfos keeps the server address, login, secrets, profile fields and status
 * flags behind its own recursive lock, and holds a TKVRESTConnectInfo as the REST part that
 * SetREST and GetREST exchange. The REST part keeps tokens and a last-update value, and exposes
 * Lock and Unlock so a caller can hold it across several calls. TKVXConnectInfosFactory is the one
 * place that builds new instances. Callers reach the shared object through the singleton getter
 * and setter.
 */
#pragma once
// The signed-in user's connect infos, the REST token store and the process's connect-infos
// singleton. Any thread. Lock order: a connect-infos lock is never held while a REST store's
// caller lock is taken.

#include <mutex>
#include <string>

#include "config/credentials/KVXConnectInfos.h"

namespace kvx {

class TKVRESTConnectInfo : public TKVXInterfacedObject, public IKVXRESTConnectInfos {
 public:
  // Calling Clear from the constructor gives a new store the same reset state that a later Clear
  // gives.
  TKVRESTConnectInfo() { Clear(); }
  void Clear() override;
  // FRESTLock is recursive, so one thread may nest Lock calls, and each needs a matching Unlock on
  // that same thread. It is a separate mutex from FLock, so holding it does not block the store's
  // own accessors from taking FLock.
  void Lock() override { FRESTLock.lock(); }
  void Unlock() override { FRESTLock.unlock(); }
  double GetLastUpdate() override;
  void SetLastUpdate(double AValue) override;
  TKVXPtr<IUserToken> GetTokens() override;
  void SetTokens(TKVXPtr<IUserToken> AValue) override;

 private:
  std::recursive_mutex FLock;
  std::recursive_mutex FRESTLock;
  double FLastUpdate = 0;
  TKVXPtr<IUserToken> FTokens;
};

class TKVXConnectInfos : public TKVXInterfacedObject, public IKVXConnectInfos {
 public:
  TKVXConnectInfos();
  ~TKVXConnectInfos() override;

  std::string GetVMMSAddress() override;
  std::string GetLogin() override;
  TKVXSecureString GetPassword() override;
  TKVXSecureString GetOAuthId() override;
  std::string GetCaptcha() override;
  std::string GetChallenge() override;
  void SetVMMSAddress(const std::string& AValue) override;
  void SetLogin(const std::string& AValue) override;
  void SetPassword(const TKVXSecureString& AValue) override;
  void SetOAuthId(const TKVXSecureString& AValue) override;
  void SetCaptcha(const std::string& AValue) override;
  void SetChallenge(const std::string& AValue) override;
  void SetREST(TKVXPtr<IKVXRESTConnectInfos> AValue) override;
  TKVXPtr<IKVXRESTConnectInfos> GetREST() override;

  std::string GetOnlineHelp() override;
  bool GetDelegateAuth() override;
  std::string GetFirstName() override;
  std::string GetLastName() override;
  std::string GetFullName() override;
  void SetFullName(const std::string& AValue) override;
  std::string GetEmail() override;
  std::string GetUsername() override;
  void SetOnlineHelp(const std::string& AValue) override;
  void SetDelegateAuth(bool AValue) override;
  void SetFirstName(const std::string& AValue) override;
  void SetLastName(const std::string& AValue) override;
  void SetEmail(const std::string& AValue) override;
  void SetUsername(const std::string& AValue) override;
  void Clear() override;
  bool IsEmpty() override;
  bool GetWalletPasswordEmpty() override;
  void SetWalletPasswordEmpty(bool AValue) override;
  bool GetIsAnonymous() override;
  void SetIsAnonymous(bool AValue) override;
  TKVXConnectInfosErrorState GetErrorState() override;
  void SetErrorState(TKVXConnectInfosErrorState AValue) override;

 private:
  // Private helpers for reading and writing one string field. Set takes the field by reference, so
  // the caller names which member changes.
  std::string Get(const std::string& AField);
  void Set(std::string& AField, const std::string& AValue);

  TKVXPtr<IKVXRESTConnectInfos> FREST;
  std::string FVMMSAddress;
  std::string FCaptcha;
  std::string FChallenge;
  std::string FOnlineHelp;
  bool FDelegateAuth = false;
  std::string FLogin;
  TKVXSecureString FPassword;
  std::string FFirstName;
  std::string FLastName;
  // Holds the value that GetFullName and SetFullName use.
  std::string FFullname;
  std::string FEmail;
  std::string FUserName;
  // Recursive, so a method that holds it may call another accessor of the same object without
  // deadlocking.
  std::recursive_mutex FLock;
  bool FWalletPasswordEmpty = false;
  bool FIsAnonymous = false;
  TKVXConnectInfosErrorState FErrorState = TKVXConnectInfosErrorState::esNone;
  TKVXSecureString FOAuthId;
};

class TKVXConnectInfosFactory {
 public:
  static TKVXPtr<IKVXConnectInfos> CreateConnectInfos();
};

// The signed-in user's connect infos (registered as "connectInfos"); nothing before it is set.
void SetConnectInfosSingleton(TKVXPtr<IKVXConnectInfos> AValue);
TKVXPtr<IKVXConnectInfos> GetConnectInfosSingleton();

}  // namespace kvx
