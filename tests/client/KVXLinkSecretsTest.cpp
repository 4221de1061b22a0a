// Secrets of invitation links in the two lines that log them: the launch-parameter list and the
// receiver's "Invitation link received". Whatever the parser takes as a password or PIN code is
// masked, however the link spells its name.
#include <gtest/gtest.h>

#include <mutex>

#include "client/KVXConnectParamManagerImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "meeting/KVXLaunchParameters.h"

namespace kvx {
namespace {

// Collects the debug and info lines under a lock. Take hands over the lines gathered so far and
// leaves the list empty, so each case sees only its own lines.
class TLines : public TKVXUtilsLogHook {
 public:
  void LogDebug(TKVXLogSelf, std::string_view m) override { Add(m); }
  void LogInfo(TKVXLogSelf, std::string_view m) override { Add(m); }
  std::vector<std::string> Take() {
    std::lock_guard lock(FLock);
    return std::exchange(FLines, {});
  }

 private:
  void Add(std::string_view m) {
    std::lock_guard lock(FLock);
    FLines.emplace_back(m);
  }
  std::mutex FLock;
  std::vector<std::string> FLines;
};

// Does nothing; the manager still needs a terminator because it refuses a null one.
class TNoTerminator : public TKVXInterfacedObject, public virtual IKVXApplicationTerminator {
 public:
  void Terminate() override {}
};

struct TMaskCase {
  const char* Link;
  const char* Logged;
};

// Each link paired with its logged form: the value of every password or PIN code becomes ***,
// while the name keeps the spelling of the link, encoded or in any case. Other parameters stay as
// written.
const TMaskCase KCases[] = {
    {"kvx://h/duva/?l=bob&p=secret&pinCode=4321&a=join",
     "kvx://h/duva/?l=bob&p=***&pinCode=***&a=join"},
    {"kvx://h/duva/?l=bob&%70=secret", "kvx://h/duva/?l=bob&%70=***"},  // encoded name
    {"kvx://h/?pin%43ode=4321&l=bob", "kvx://h/?pin%43ode=***&l=bob"},
    {"kvx://h/?l=bob&p?=secret", "kvx://h/?l=bob&p?=***"},  // the parser drops '?'
    {"kvx://h/??p=secret", "kvx://h/??p=***"},
    {"kvx://h/?P=secret&PINCODE=4321", "kvx://h/?P=***&PINCODE=***"},  // any case
    {"kvx:\\\\h\\duva\\?l=bob&p=secret", "kvx:\\\\h\\duva\\?l=bob&p=***"},
    {"kvx://bob:secret@h/?l=bob", "kvx://bob:***@h/?l=bob"},
    {"kvx://h/?l=bob&p=se%26cret", "kvx://h/?l=bob&p=***"},
    {"kvx://h/?l=bob&nickname=no%20secret", "kvx://h/?l=bob&nickname=no%20secret"},
};

TEST(LinkSecretsTest, TheParametersLineMasksWhatTheParserTakesAsSecret) {
  auto lines = MakeKVX<TLines>();
  SetGlobalUtilsLog(lines);
  for (const auto& c : KCases) {
    SCOPED_TRACE(c.Link);
    const char* argv[] = {"/opt/KVXClient", c.Link};
    ASSERT_TRUE(BuildLaunchParameterList(2, argv));
    const auto logged = lines->Take();
    // Two lines per call; the second is the link as parameter #1, and the first is not checked.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1], std::string("[Parameter #1]: [") + c.Logged + "]");
  }
  SetGlobalUtilsLog(nullptr);
}

TEST(LinkSecretsTest, TheReceivedLinkLineMasksWhatTheParserTakesAsSecret) {
  auto lines = MakeKVX<TLines>();
  SetGlobalUtilsLog(lines);
  // Default options and no Start: messages go straight to HandleMessage, with no channel.
  auto receiver = MakeKVX<TKVXConnectParamManager>([] {}, MakeKVX<TNoTerminator>(),
                                                   TKVXConnectParamManagerOptions{});
  for (const auto& c : KCases) {
    SCOPED_TRACE(c.Link);
    receiver->HandleMessage({TKVXInstanceMessageType::imLaunchParams, {c.Link}});
    std::string link;
    TKVXInvitationLink parsed;
    ASSERT_TRUE(receiver->GetLastInvitation(link, parsed));
    EXPECT_EQ(link, c.Link);
    const auto logged = lines->Take();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], std::string("Invitation link received: ") + c.Logged);
    // Beyond the exact text, the parsed password and PIN code must not appear anywhere in the
    // line. Empty ones are skipped because finding an empty string always succeeds.
    for (const std::string& secret : {parsed.Password, parsed.PinCode}) {
      if (secret.empty()) continue;
      EXPECT_EQ(logged[0].find(secret), std::string::npos) << secret;
    }
  }
  SetGlobalUtilsLog(nullptr);
}

}  // namespace
}  // namespace kvx
