/*
 * Implements the connect-infos object and its REST token store, each guarding its fields with its
 * own recursive mutex taken per access, plus a process-wide connect-infos singleton behind a plain
 * mutex. Text fields are wiped before they are overwritten and when the object is destroyed. Clear
 * walks the setters one by one, then clears the shared REST store under that store's caller lock.
 * Replaced tokens, stores and singletons are moved or swapped out, so their last reference drops
 * after the lock is released.
 */
#include "config/credentials/KVXConnectInfosImpl.h"

#include <time.h>

namespace kvx {

void TKVRESTConnectInfo::Clear() {
  // Declared before the locked block, so the moved-out tokens are released only when the function
  // returns, after the guard has unlocked.
  TKVXPtr<IUserToken> old;
  {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FLastUpdate = 0;
    old = std::move(FTokens);
  }
  // The token object goes outside the lock.
}

double TKVRESTConnectInfo::GetLastUpdate() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FLastUpdate;
}

void TKVRESTConnectInfo::SetLastUpdate(double AValue) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FLastUpdate = AValue;
}

TKVXPtr<IUserToken> TKVRESTConnectInfo::GetTokens() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FTokens;
}

void TKVRESTConnectInfo::SetTokens(TKVXPtr<IUserToken> AValue) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Swap leaves the previous tokens in the parameter, which is destroyed after the guard, so they
  // too are released outside the lock.
  FTokens.Swap(AValue);
}

double LocalDayCountNow() {
  constexpr double KUnixEpochDay = 25569;  // 1970-01-01 as a day count
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm_gmtoff shifts UTC seconds to local wall-clock time. For example, tv_sec 86400 with an
  // offset of 7200 gives 93600 s, so 25569 + 1.0833 = 25570.0833, which is day 25570 at 02:00.
  const double seconds = double(now.tv_sec) + double(local.tm_gmtoff) + now.tv_nsec / 1e9;
  return KUnixEpochDay + seconds / 86400;
}

TKVXConnectInfos::TKVXConnectInfos() : FREST(MakeKVX<TKVRESTConnectInfo>()) {}

TKVXConnectInfos::~TKVXConnectInfos() {
  // The plain text fields are overwritten before their memory is freed.
  for (std::string* field : {&FVMMSAddress, &FCaptcha, &FChallenge, &FOnlineHelp, &FLogin,
                             &FFirstName, &FLastName, &FFullname, &FEmail, &FUserName})
    TKVXSecureString::Wipe(*field);
}

std::string TKVXConnectInfos::Get(const std::string& AField) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // The copy is made while the lock is held, so a concurrent Set cannot be seen half-done.
  return AField;
}

// The old text is overwritten before it is replaced.
void TKVXConnectInfos::Set(std::string& AField, const std::string& AValue) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Guards self-assignment: wiping first would also erase the value being assigned.
  if (&AField == &AValue) return;
  TKVXSecureString::Wipe(AField);
  AField = AValue;
}

std::string TKVXConnectInfos::GetVMMSAddress() { return Get(FVMMSAddress); }
std::string TKVXConnectInfos::GetLogin() { return Get(FLogin); }
std::string TKVXConnectInfos::GetCaptcha() { return Get(FCaptcha); }
std::string TKVXConnectInfos::GetChallenge() { return Get(FChallenge); }
std::string TKVXConnectInfos::GetOnlineHelp() { return Get(FOnlineHelp); }
std::string TKVXConnectInfos::GetFirstName() { return Get(FFirstName); }
std::string TKVXConnectInfos::GetLastName() { return Get(FLastName); }
std::string TKVXConnectInfos::GetEmail() { return Get(FEmail); }
std::string TKVXConnectInfos::GetUsername() { return Get(FUserName); }
void TKVXConnectInfos::SetVMMSAddress(const std::string& AValue) { Set(FVMMSAddress, AValue); }
void TKVXConnectInfos::SetLogin(const std::string& AValue) { Set(FLogin, AValue); }
void TKVXConnectInfos::SetCaptcha(const std::string& AValue) { Set(FCaptcha, AValue); }
void TKVXConnectInfos::SetChallenge(const std::string& AValue) { Set(FChallenge, AValue); }
void TKVXConnectInfos::SetOnlineHelp(const std::string& AValue) { Set(FOnlineHelp, AValue); }
void TKVXConnectInfos::SetFirstName(const std::string& AValue) { Set(FFirstName, AValue); }
void TKVXConnectInfos::SetLastName(const std::string& AValue) { Set(FLastName, AValue); }
void TKVXConnectInfos::SetFullName(const std::string& AValue) { Set(FFullname, AValue); }
void TKVXConnectInfos::SetEmail(const std::string& AValue) { Set(FEmail, AValue); }
void TKVXConnectInfos::SetUsername(const std::string& AValue) { Set(FUserName, AValue); }

TKVXSecureString TKVXConnectInfos::GetPassword() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FPassword;
}

TKVXSecureString TKVXConnectInfos::GetOAuthId() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FOAuthId;
}

// The argument is copied first; the replaced buffer is wiped once nobody else holds it.
void TKVXConnectInfos::SetPassword(const TKVXSecureString& AValue) {
  // Copying before locking keeps the copy out of the locked section. It also gives Assign a source
  // apart from FPassword even when AValue is FPassword itself.
  TKVXSecureString value(AValue);
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FPassword.Assign(value);
}

void TKVXConnectInfos::SetOAuthId(const TKVXSecureString& AValue) {
  TKVXSecureString value(AValue);
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FOAuthId.Assign(value);
}

void TKVXConnectInfos::SetREST(TKVXPtr<IKVXRESTConnectInfos> AValue) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FREST.Swap(AValue);
}

TKVXPtr<IKVXRESTConnectInfos> TKVXConnectInfos::GetREST() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FREST;
}

bool TKVXConnectInfos::GetDelegateAuth() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FDelegateAuth;
}

void TKVXConnectInfos::SetDelegateAuth(bool AValue) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FDelegateAuth = AValue;
}

std::string TKVXConnectInfos::GetFullName() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (!FFullname.empty()) return FFullname;
  // With no full name from the server, first "Ann" and last "Lee" give "Ann Lee"; both empty give
  // a single blank.
  return FFirstName + " " + FLastName;
}

void TKVXConnectInfos::Clear() {
  // Each setter locks on its own, so the fields are cleared one after another rather than in one
  // locked step.
  SetCaptcha({});
  SetChallenge({});
  SetOnlineHelp({});
  SetLogin({});
  SetPassword({});
  SetFirstName({});
  SetLastName({});
  SetEmail({});
  SetDelegateAuth(false);
  // Nothing of the previous user may outlive the sign-out.
  SetUsername({});
  SetFullName({});
  SetOAuthId({});
  SetIsAnonymous(false);
  SetWalletPasswordEmpty(false);
  // The REST store's own Lock is held around its Clear and released on an exception before it is
  // rethrown, so a failing Clear does not leave the store locked.
  if (TKVXPtr<IKVXRESTConnectInfos> rest = GetREST()) {
    rest->Lock();
    try {
      rest->Clear();
    } catch (...) {
      rest->Unlock();
      throw;
    }
    rest->Unlock();
  }
}

bool TKVXConnectInfos::IsEmpty() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FVMMSAddress.empty() && FCaptcha.empty() && FChallenge.empty() && FOnlineHelp.empty() &&
         FLogin.empty() && FPassword.IsEmpty() && FFirstName.empty() && FLastName.empty() &&
         FEmail.empty();
}

bool TKVXConnectInfos::GetWalletPasswordEmpty() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FWalletPasswordEmpty;
}

void TKVXConnectInfos::SetWalletPasswordEmpty(bool AValue) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FWalletPasswordEmpty = AValue;
}

bool TKVXConnectInfos::GetIsAnonymous() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FIsAnonymous;
}

void TKVXConnectInfos::SetIsAnonymous(bool AValue) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FIsAnonymous = AValue;
}

TKVXConnectInfosErrorState TKVXConnectInfos::GetErrorState() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FErrorState;
}

void TKVXConnectInfos::SetErrorState(TKVXConnectInfosErrorState AValue) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FErrorState = AValue;
}

TKVXPtr<IKVXConnectInfos> TKVXConnectInfosFactory::CreateConnectInfos() {
  return MakeKVX<TKVXConnectInfos>();
}

namespace {
// GSingletonLock guards GConnectInfos for both the swap and the read.
std::mutex GSingletonLock;
TKVXPtr<IKVXConnectInfos> GConnectInfos;
}  // namespace

void SetConnectInfosSingleton(TKVXPtr<IKVXConnectInfos> AValue) {
  std::lock_guard<std::mutex> lock(GSingletonLock);
  // The previous singleton leaves through the parameter after the lock is released.
  GConnectInfos.Swap(AValue);
}

TKVXPtr<IKVXConnectInfos> GetConnectInfosSingleton() {
  std::lock_guard<std::mutex> lock(GSingletonLock);
  return GConnectInfos;
}

// Goes through the factory, so each call yields a fresh object with its own new REST store.
TKVXPtr<IKVXConnectInfos> NewConnectInfos() {
  return TKVXConnectInfosFactory::CreateConnectInfos();
}

}  // namespace kvx
