/*
 * Tests the help service by giving it a URL opener that only records addresses, then checking
 * which addresses each action opens for the connect infos built by SignedIn. Opened clears the
 * record, runs one action and returns what was opened, so each case sees only its own URLs. The
 * cases cover server pages, the server root without credentials, the state before any connect
 * infos, percent-encoding of meeting ids, the web site taken from the machine policy, and the
 * scripts given to a web view.
 */
#include "meeting/services/KVXHelpServiceImpl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "KVXTestTempDir.h"
#include "foundation/os/KVXMachinePolicy.h"
#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// Opener double that keeps every URL in call order, so a test can compare the exact list the
// service asked for.
class TRecordingOpener : public TKVXInterfacedObject, public virtual IKVXUrlOpener {
 public:
  // Always reports success, so the service never takes an open-failure path in these tests.
  bool OpenURL(const std::string& AUrl) override {
    Urls.push_back(AUrl);
    return true;
  }
  std::vector<std::string> Urls;
};

// The email holds a plus sign and an at-sign so that the support case can check that both are
// percent-encoded.
TKVXPtr<IKVXConnectInfos> SignedIn(const std::string& AServer) {
  auto infos = NewConnectInfos();
  infos->SetVMMSAddress(AServer);
  infos->SetEmail("ann+team@example.org");
  infos->SetLogin("ann");
  infos->SetPassword(TKVXSecureString::FromString("secret"));
  // ShowHelp must return this address unchanged, query included.
  infos->SetOnlineHelp("https://help.example.org/client?lang=en");
  return infos;
}

class HelpServiceTest : public ::testing::Test {
 protected:
  // Clearing first matters because the fixture shares one opener, which would otherwise still hold
  // URLs from earlier actions.
  std::vector<std::string> Opened(const std::function<void(IKVXHelpService&)>& AAction) {
    FOpener->Urls.clear();
    AAction(*FService);
    return FOpener->Urls;
  }
  // FOpener is declared before FService, so it is built first and can be passed to the service's
  // constructor.
  TKVXPtr<TRecordingOpener> FOpener = MakeKVX<TRecordingOpener>();
  TKVXPtr<TKVXHelpService> FService = MakeKVX<TKVXHelpService>(FOpener);
};

TEST_F(HelpServiceTest, PagesOfTheServer) {
  FService->SetConnectInfos(SignedIn("https://h:8443/duva/"));
  using TStrings = std::vector<std::string>;
  struct TCase {
    const char* Name;
    std::function<void(IKVXHelpService&)> Action;
    TStrings Urls;
  };
  // OpenVmmsURL and OpenVMMSUrl use only the scheme, host and port and drop the server path. For
  // example, a server with path /duva/ plus "help" gives host:8443/help. The other pages stay
  // under the server path.
  const TCase cases[] = {
      {"root + help", [](IKVXHelpService& s) { s.OpenVmmsURL("help"); }, {"https://h:8443/help"}},
      {"root", [](IKVXHelpService& s) { s.OpenVMMSUrl(); }, {"https://h:8443"}},
      {"forgot password",
       [](IKVXHelpService& s) { s.OpenForgotPasswordPage(); },
       {"https://h:8443/duva/forgot-password?vcc=1"}},
      {"support",
       [](IKVXHelpService& s) { s.ContactSupport(); },
       {"https://h:8443/duva/contactSupport.html?email=ann%2Bteam%40example.org"}},
      {"contacts",
       [](IKVXHelpService& s) { s.OpenImportContactsPage(); },
       {"https://h:8443/duva/secure/attendee/addContacts.html"}},
      {"delete account",
       [](IKVXHelpService& s) { s.OpenDeleteMyAccount(); },
       {"https://h:8443/duva/secure/attendee/deleteAccount.html"}},
      {"online help",
       [](IKVXHelpService& s) { s.ShowHelp(); },
       {"https://help.example.org/client?lang=en"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Opened(c.Action), c.Urls) << c.Name;
  // Becomes true once a non-empty server address is set.
  EXPECT_TRUE(FService->CanOpenVMMSUrl());
}

// The root is rebuilt from scheme, host and port. A user and password in the server address are
// dropped, a missing port stays missing, and an IPv6 host keeps its brackets.
TEST_F(HelpServiceTest, TheServerRootKeepsNoCredentials) {
  struct TCase {
    const char* Server;
    const char* Root;
  };
  const TCase cases[] = {{"https://ann:pw@h:8443/duva/", "https://h:8443/x"},
                         {"https://h/duva/", "https://h/x"},
                         {"http://[::1]:8080/duva/", "http://[::1]:8080/x"}};
  for (const auto& c : cases) {
    FService->SetConnectInfos(SignedIn(c.Server));
    EXPECT_EQ(Opened([](IKVXHelpService& s) { s.OpenVmmsURL("x"); }),
              std::vector<std::string>{c.Root})
        << c.Server;
  }
}

// Before SetConnectInfos, every action opens nothing and every getter returns an empty string
// instead of failing.
TEST_F(HelpServiceTest, NothingBeforeConnectInfos) {
  for (const auto& action : std::vector<std::function<void(IKVXHelpService&)>>{
           [](IKVXHelpService& s) { s.ShowHelp(); }, [](IKVXHelpService& s) { s.ContactSupport(); },
           [](IKVXHelpService& s) { s.OpenImportContactsPage(); },
           [](IKVXHelpService& s) { s.OpenForgotPasswordPage(); },
           [](IKVXHelpService& s) { s.OpenDeleteMyAccount(); },
           [](IKVXHelpService& s) { s.OpenVMMSUrl(); },
           [](IKVXHelpService& s) { s.OpenVmmsURL("help"); }})
    EXPECT_TRUE(Opened(action).empty());
  EXPECT_FALSE(FService->CanOpenVMMSUrl());
  EXPECT_EQ(FService->GetViewRecordingPage(MakeKVX<TKVXString>("u1")), "");
  EXPECT_EQ(FService->GetJavascriptLogin()->GetValue(), "");
  // A null connect infos is refused with EAbort and does not count as being set.
  EXPECT_THROW(FService->SetConnectInfos(nullptr), EAbort);
  // An empty server address still leaves CanOpenVMMSUrl false, so the check depends on the address
  // and not just on having infos.
  FService->SetConnectInfos(SignedIn(""));
  EXPECT_FALSE(FService->CanOpenVMMSUrl());
}

// The id holds &, = and #. These must be percent-encoded so they neither split the redirect query
// nor start a fragment. The recording and transcription pages share one address.
TEST_F(HelpServiceTest, RecordingAndAttachmentAddressesEncodeTheMeeting) {
  FService->SetConnectInfos(SignedIn("https://h:8443/duva/"));
  const auto id = MakeKVX<TKVXString>("a1&b=2#c");
  const std::string recording =
      "https://h:8443/duva/login.html?vcc=1&redirect=/duva/secure/vcc/meetingVideo.html?umi="
      "a1%26b%3D2%23c";
  EXPECT_EQ(FService->GetViewRecordingPage(id), recording);
  EXPECT_EQ(FService->GetReadTranscriptionPage(id), recording);
  // The attachments URI is relative, and the slash inside the meeting id is encoded so that it
  // does not add a path level.
  EXPECT_EQ(FService->GetMeetingAttachmentsUri("m/42"), "duva/meeting/m%2F42#attachments");
}

// Points the machine policy at a file in a temp dir through the environment variable. It first
// checks that nothing opens while the file is missing, then writes a web site entry and expects
// exactly that address.
TEST_F(HelpServiceTest, TheMakersSiteComesFromTheMachinePolicy) {
  test::TTempDir dir;
  const std::string policy = dir / "policy.ini";
  const std::string before = MachinePolicyFile();
  // Lets the test user own the policy file that is accepted; the previous owner is returned so it
  // can be restored.
  const uid_t owner = SetMachinePolicyOwnerForTests(::getuid());  // stands in for root's file
  ::setenv(KVXMachinePolicyEnvVar, policy.c_str(), 1);
  EXPECT_TRUE(Opened([](IKVXHelpService& s) { s.VisitVarnelWebSite(); }).empty());
  // The temporary ofstream is flushed and closed at the end of this statement, before the next
  // Opened reads the file.
  std::ofstream(policy) << "[" << KVXClientPolicyKey << "]\n"
                        << KWebSitePolicyValue << "=https://www.example.com/\n";
  // Without connect infos too.
  EXPECT_EQ(Opened([](IKVXHelpService& s) { s.VisitVarnelWebSite(); }),
            std::vector<std::string>{"https://www.example.com/"});
  ::setenv(KVXMachinePolicyEnvVar, before.c_str(), 1);
  // Restores the policy owner after the environment variable was reset to the earlier path. Both
  // steps still run when an EXPECT above fails, because EXPECT does not return.
  SetMachinePolicyOwnerForTests(owner);
}

// Login and password are placed inside double-quoted JavaScript literals. Quotes, backslashes,
// line breaks, control characters and U+2028 must come out escaped, while a single quote stays as
// it is.
TEST_F(HelpServiceTest, ScriptsForTheWebView) {
  auto infos = SignedIn("https://h/duva/");
  infos->SetLogin("ann\"o'neil");
  // Quote, backslash, line break, a control character and the line separator U+2028.
  infos->SetPassword(TKVXSecureString::FromString("p\"w\\d\n\x01\xE2\x80\xA8z"));
  FService->SetConnectInfos(infos);
  EXPECT_EQ(FService->GetJavascriptLogin()->GetValue(),
            "enableWebviewMode(\"ann\\\"o'neil\", \"p\\\"w\\\\d\\n\\u0001\\u2028z\");");

  // Only the shape of the SSO script is checked: a single line defining getcode, reading the code
  // field, and calling the function at the end.
  const std::string sso = FService->GetJavascriptSso()->GetValue();
  EXPECT_EQ(sso.find('\n'), std::string::npos);
  EXPECT_TRUE(sso.starts_with("function getcode() {"));
  EXPECT_TRUE(sso.ends_with("}getcode();"));
  EXPECT_NE(sso.find("document.getElementById(\"code\").value"), std::string::npos);
}

}  // namespace
}  // namespace kvx
