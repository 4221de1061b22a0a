/*
 * Checks the connection info object made by the factory: which fields make it count as non-empty,
 * how the full name is formed, what Clear wipes and what it keeps, and that secure strings are
 * shared rather than copied. It also checks the REST store's caller lock, the global singleton
 * setter and getter, and the local day count. A wipe observer on TKVXSecureString records every
 * buffer that gets wiped, and TFakeToken reports its own destruction, so the tests can see secrets
 * and tokens released.
 */
#include "config/credentials/KVXConnectInfosImpl.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kvx {
namespace {

// A token that tells when it is gone; the store never reads its members.
class TFakeToken : public TKVXInterfacedObject, public IUserToken {
 public:
  // Sets the caller's flag on destruction, so a test sees when the last reference to the token is
  // released.
  explicit TFakeToken(bool& ADestroyed) : FDestroyed(ADestroyed) {}
  ~TFakeToken() override { FDestroyed = true; }
  TKVXPtr<IKVXCloneable> Clone() override { return nullptr; }
  void CloneTo(const TKVXPtr<IJX2>&) override {}
  TKVXPtr<IJX2> CloneSelf() override { return nullptr; }

 private:
  bool& FDestroyed;
  // Backing storage for the accessors that the macro below generates; these names have to match
  // the user token field list.
  TValue FsessionTokenExpiryDelay, FrefreshToken, FrememberMeToken, FsessionToken,
      FrefreshTokenExpiryDelay;

 public:
// Kind is unused; each expansion gives one setter and getter pair over the F-prefixed member.
#define KVX_FAKE_TOKEN_ACCESSORS(Kind, Name)                          \
  void Set##Name(const TValue& AValue) override { F##Name = AValue; } \
  TValue Get##Name() override { return F##Name; }
  KVX_JX2_FIELDS_UserToken(KVX_FAKE_TOKEN_ACCESSORS)
#undef KVX_FAKE_TOKEN_ACCESSORS
};

TKVXSecureString S(const char* t) { return TKVXSecureString::FromString(t); }

TEST(KVXConnectInfosTest, NewObjectIsEmpty) {
  auto infos = TKVXConnectInfosFactory::CreateConnectInfos();
  EXPECT_TRUE(infos->IsEmpty());
  ASSERT_TRUE(infos->GetREST());
  EXPECT_EQ(infos->GetREST()->GetLastUpdate(), 0);
  EXPECT_FALSE(infos->GetREST()->GetTokens());
  // With no names set, the full name is a single space, as if an empty first and last name were
  // joined.
  EXPECT_EQ(infos->GetFullName(), " ");
  EXPECT_EQ(infos->GetErrorState(), TKVXConnectInfosErrorState::esNone);
}

// Only the user name, full name, OAuth id and anonymous flag leave the object counting as empty;
// each other field listed makes it non-empty.
TEST(KVXConnectInfosTest, WhatCountsForIsEmpty) {
  using TSetter = void (*)(IKVXConnectInfos&);
  const struct {
    const char* Field;
    TSetter Set;
    bool Empty;
  } cases[] = {
      {"user name", [](IKVXConnectInfos& i) { i.SetUsername("alice"); }, true},
      {"full name", [](IKVXConnectInfos& i) { i.SetFullName("Alice A"); }, true},
      {"OAuth id", [](IKVXConnectInfos& i) { i.SetOAuthId(S("id")); }, true},
      {"anonymous", [](IKVXConnectInfos& i) { i.SetIsAnonymous(true); }, true},
      {"server", [](IKVXConnectInfos& i) { i.SetVMMSAddress("https://s"); }, false},
      {"captcha", [](IKVXConnectInfos& i) { i.SetCaptcha("c"); }, false},
      {"challenge", [](IKVXConnectInfos& i) { i.SetChallenge("c"); }, false},
      {"online help", [](IKVXConnectInfos& i) { i.SetOnlineHelp("h"); }, false},
      {"login", [](IKVXConnectInfos& i) { i.SetLogin("l"); }, false},
      {"password", [](IKVXConnectInfos& i) { i.SetPassword(S("wc:x")); }, false},
      {"first name", [](IKVXConnectInfos& i) { i.SetFirstName("f"); }, false},
      {"last name", [](IKVXConnectInfos& i) { i.SetLastName("l"); }, false},
      {"e-mail", [](IKVXConnectInfos& i) { i.SetEmail("e@x"); }, false},
  };
  // A fresh object per case, so each result reflects one setter alone.
  for (const auto& c : cases) {
    auto infos = TKVXConnectInfosFactory::CreateConnectInfos();
    c.Set(*infos);
    EXPECT_EQ(infos->IsEmpty(), c.Empty) << c.Field;
  }
}

TEST(KVXConnectInfosTest, FullName) {
  auto infos = TKVXConnectInfosFactory::CreateConnectInfos();
  infos->SetFirstName("Ada");
  infos->SetLastName("Lovelace");
  EXPECT_EQ(infos->GetFullName(), "Ada Lovelace");
  infos->SetFullName("Countess of Lovelace");
  EXPECT_EQ(infos->GetFullName(), "Countess of Lovelace");
}

TEST(KVXConnectInfosTest, ClearLeavesNothingOfThePreviousUser) {
  std::vector<std::string> wiped;
  // A static pointer, because the observer is a plain function pointer and its lambda cannot
  // capture.
  static std::vector<std::string>* GWiped = nullptr;
  GWiped = &wiped;
  TKVXSecureString::SetWipeObserverForTests([](const uint8_t* p, size_t n) {
    GWiped->emplace_back(reinterpret_cast<const char*>(p), n);
  });

  auto infos = TKVXConnectInfosFactory::CreateConnectInfos();
  bool tokenGone = false;
  infos->SetVMMSAddress("https://vmms.example");
  infos->SetCaptcha("captcha");
  infos->SetChallenge("challenge");
  infos->SetOnlineHelp("help");
  infos->SetLogin("alice");
  infos->SetPassword(S("wc:protected"));
  infos->SetOAuthId(S("oauth-id"));
  infos->SetFirstName("Alice");
  infos->SetLastName("Liddell");
  infos->SetFullName("Alice Liddell");
  infos->SetEmail("alice@example.org");
  infos->SetUsername("alice.l");
  infos->SetDelegateAuth(true);
  infos->SetIsAnonymous(true);
  infos->SetWalletPasswordEmpty(true);
  infos->SetErrorState(TKVXConnectInfosErrorState::esCredentialsExpired);
  infos->GetREST()->SetTokens(MakeKVX<TFakeToken>(tokenGone));
  // A day count; LocalDayCountNow below shows that this count puts the Unix epoch at day 25569.
  infos->GetREST()->SetLastUpdate(45000.5);
  // Kept before Clear, so that afterwards the test can show the same store object remains.
  const auto rest = infos->GetREST();

  infos->Clear();

  for (const std::string& text :
       {infos->GetCaptcha(), infos->GetChallenge(), infos->GetOnlineHelp(), infos->GetLogin(),
        infos->GetFirstName(), infos->GetLastName(), infos->GetEmail(), infos->GetUsername()})
    EXPECT_EQ(text, "");
  EXPECT_EQ(infos->GetFullName(), " ");
  EXPECT_TRUE(infos->GetPassword().IsEmpty());
  EXPECT_TRUE(infos->GetOAuthId().IsEmpty());
  EXPECT_FALSE(infos->GetDelegateAuth());
  EXPECT_FALSE(infos->GetIsAnonymous());
  EXPECT_FALSE(infos->GetWalletPasswordEmpty());
  EXPECT_FALSE(rest->GetTokens());
  EXPECT_TRUE(tokenGone) << "the token object was dropped";
  EXPECT_EQ(rest->GetLastUpdate(), 0);
  // Exactly two buffers are wiped, in this order: the 12 bytes of "wc:protected" and the 8 bytes
  // of "oauth-id", each left as zeros.
  EXPECT_EQ(std::vector<std::string>(wiped.begin(), wiped.end()),
            (std::vector<std::string>{std::string(12, '\0'), std::string(8, '\0')}))
      << "password and OAuth id buffers were wiped";
  // Where to reach the server, the shared store and the last outcome stay.
  EXPECT_EQ(infos->GetVMMSAddress(), "https://vmms.example");
  EXPECT_EQ(infos->GetREST(), rest);
  EXPECT_EQ(infos->GetErrorState(), TKVXConnectInfosErrorState::esCredentialsExpired);
  // Removes the observer so later tests do not write into this test's vector.
  TKVXSecureString::SetWipeObserverForTests(nullptr);
}

TEST(KVXConnectInfosTest, SecretsAreSharedNotCopied) {
  auto infos = TKVXConnectInfosFactory::CreateConnectInfos();
  TKVXSecureString password = S("jwt:abc");
  infos->SetPassword(password);
  // The same data pointer shows the object holds the caller's buffer; finalizing the caller's copy
  // then leaves the value readable, because the object still holds it.
  EXPECT_EQ(infos->GetPassword().Data(), password.Data());
  password.Finalize();
  EXPECT_EQ(infos->GetPassword().ToString(), "jwt:abc");
}

TEST(KVXConnectInfosTest, RestStoreCallerLockIsReentrantAndSeparate) {
  auto rest = MakeKVX<TKVRESTConnectInfo>();
  // Locking twice from one thread must not deadlock, and it takes two Unlock calls to release.
  rest->Lock();
  rest->Lock();
  rest->SetLastUpdate(1.5);
  // Single reads stay possible for others while a caller holds the sequence lock.
  double seen = -1;
  // The reader thread completes while the lock is held, so GetLastUpdate does not wait on the
  // caller lock.
  std::thread reader([&] { seen = rest->GetLastUpdate(); });
  reader.join();
  EXPECT_EQ(seen, 1.5);
  rest->Clear();
  rest->Unlock();
  rest->Unlock();
  EXPECT_EQ(rest->GetLastUpdate(), 0);
}

TEST(KVXConnectInfosTest, Singleton) {
  // Relies on no earlier test leaving a singleton set.
  EXPECT_FALSE(GetConnectInfosSingleton());
  auto infos = TKVXConnectInfosFactory::CreateConnectInfos();
  SetConnectInfosSingleton(infos);
  EXPECT_EQ(GetConnectInfosSingleton(), infos);
  SetConnectInfosSingleton(nullptr);
  EXPECT_FALSE(GetConnectInfosSingleton());
}

TEST(KVXConnectInfosTest, LocalDayCountNowIsTheLocalTime) {
  // Three hours east of UTC: the day count is three hours ahead of the UTC one.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "XYZ-3", 1);
  ::tzset();
  // Bounds are taken before and after the call, and the extra second in the upper one covers
  // time() truncating to whole seconds; three hours add 10800 / 86400 = 0.125 days.
  const double before = 25569 + (double(std::time(nullptr)) + 3 * 3600) / 86400;
  const double now = LocalDayCountNow();
  const double after = 25569 + (double(std::time(nullptr)) + 3 * 3600 + 1) / 86400;
  // TZ is restored before the checks run.
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace kvx
