/*
 * Tests the requester that prompts for a login and password until a validator accepts them. A
 * scripted prompt plays back prepared answers and records the login it was shown each time. The
 * caller's strings are changed only on a validated confirm; a cancel or a throwing prompt leaves
 * them as they were. Null collaborators raise `EAbort`, and a helper that strips a credential
 * target prefix is checked separately.
 */
#include "foundation/os/KVXLoginPasswordRequestImpl.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// Answers with the scripted entries in turn; an entry with Raise throws, one without Confirm
// cancels.
class TScriptedPrompt : public TKVXInterfacedObject, public IKVXLoginPasswordRequesterPrompt {
 public:
  // One scripted reply: whether the user confirms, the login and password entered, and whether the
  // prompt throws instead.
  struct TAnswer {
    bool Confirm;
    std::string Login, Password;
    bool Raise = false;
  };
  std::vector<TAnswer> Answers;
  std::vector<std::string> Shown;  // the login shown each time
  // The login is recorded before it is overwritten, so `Shown` holds what the user saw. `at`
  // throws if there are more prompts than scripted answers.
  bool Request(std::string_view, std::string& ALogin, std::string& APassword) override {
    Shown.push_back(ALogin);
    const TAnswer a = Answers.at(Shown.size() - 1);
    if (a.Raise) throw std::runtime_error("dialog failed");
    ALogin = a.Login;
    APassword = a.Password;
    return a.Confirm;
  }
};

class TValidator : public TKVXInterfacedObject, public IKVXLoginPasswordValidator {
 public:
  TKVXLoginPasswordValidateResult Validate(const std::string& l, const std::string& p) override {
    // Only the pair "good"/"secret" is accepted; anything else is a bad password.
    return l == "good" && p == "secret" ? TKVXLoginPasswordValidateResult::vrOk
                                        : TKVXLoginPasswordValidateResult::vrBadPassword;
  }
};

TEST(KVXLoginPasswordRequest, AsksAgainUntilValidThenCopies) {
  auto prompt = MakeKVX<TScriptedPrompt>();
  // The first reply fails validation, so a second prompt follows, and the second reply is
  // accepted.
  prompt->Answers = {{true, "good", "wrong"}, {true, "good", "secret"}};
  auto requester = MakeKVX<TKVXLoginPasswordRequester>(prompt);
  std::string login = "start", password = "x";
  EXPECT_TRUE(requester->Request("proxy", login, password, MakeKVX<TValidator>()));
  EXPECT_EQ(login, "good");
  EXPECT_EQ(password, "secret");
  // The second prompt shows what the user entered the first time.
  EXPECT_EQ(prompt->Shown, (std::vector<std::string>{"start", "good"}));
}

TEST(KVXLoginPasswordRequest, CancelOrFailureLeavesTheCallerUnchanged) {
  for (bool raise : {false, true}) {
    auto prompt = MakeKVX<TScriptedPrompt>();
    // The first reply is rejected; the second cancels or throws. Either way `Request` returns
    // false without letting the exception through, and the caller's "l"/"p" stay.
    prompt->Answers = {{true, "bad", "bad"}, {false, "other", "other", raise}};
    auto requester = MakeKVX<TKVXLoginPasswordRequester>(prompt);
    std::string login = "l", password = "p";
    EXPECT_FALSE(requester->Request("proxy", login, password, MakeKVX<TValidator>()));
    EXPECT_EQ(login, "l");
    EXPECT_EQ(password, "p");
  }
}

TEST(KVXLoginPasswordRequest, MissingCollaboratorsAreProgrammingErrors) {
  // A requester without a prompt cannot be built, and a request without a validator aborts.
  EXPECT_THROW(MakeKVX<TKVXLoginPasswordRequester>(nullptr), EAbort);
  auto requester = MakeKVX<TKVXLoginPasswordRequester>(MakeKVX<TScriptedPrompt>());
  std::string l, p;
  EXPECT_THROW(requester->Request("m", l, p, nullptr), EAbort);
}

TEST(KVXLoginPasswordRequest, TargetPrefixIsStrippedOnlyWhenPresent) {
  // The prefix is removed only when it equals the target and is followed by a backslash;
  // "bobbyjones" has no separator, and "DOMAIN" is another target.
  EXPECT_EQ(StripCredentialTarget("local\\bob", "local"), "bob");
  EXPECT_EQ(StripCredentialTarget("bobbyjones", "local"), "bobbyjones");
  EXPECT_EQ(StripCredentialTarget("DOMAIN\\bob", "local"), "DOMAIN\\bob");
}

}  // namespace
}  // namespace kvx
