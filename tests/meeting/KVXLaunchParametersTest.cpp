/*
 * Parses launch parameter lists into a client's launch fields. A kvx link becomes an https server
 * address, plus login, password, pin code, percent-decoded nickname and language from its query.
 * Switches match regardless of case, and key=value items lose their quotes; an unknown item is
 * ignored. Parsing again clears the per-start fields but keeps SubProcess, Debug and the config
 * file name. HasSwitch matches whole items only. Building the list from argv leaves out the
 * program name and masks secrets in the log lines.
 */
#include "meeting/KVXLaunchParameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

TEST(KVXLaunchParameters, SwitchesValuesAndLinks) {
  auto p = MakeKVX<TKVXClientLaunchParameters>();
  p->ParseParameters(TKVXParameterList{
      "KVX://meet.org:8443/duva/?l=bob&p=pw&pinCode=12&nickname=Bo%20B&language=fr", "/SILENT",
      "/starthidden", "/subprocess", "/NoVideo", "VideoBusID= \"bus 1\"",
      "config=\"/tmp/my cfg.ini\"", "/debug", "/silentmode", "unknown"});
  // The kvx scheme becomes https, with the host, port and path kept.
  EXPECT_EQ(p->RSAddress(), "https://meet.org:8443/duva/");
  EXPECT_EQ(p->Login(), "bob");
  EXPECT_EQ(p->Password(), "pw");
  EXPECT_EQ(p->PinCode(), "12");
  EXPECT_EQ(p->NickName(), "Bo B");
  EXPECT_EQ(p->Language(), TKVXLanguages::wlFr);
  EXPECT_TRUE(p->SilentMode());
  EXPECT_TRUE(p->StartHidden());
  EXPECT_TRUE(p->SubProcess());
  EXPECT_TRUE(p->NoVideo());
  EXPECT_TRUE(p->Debug());
  // The space after "=" and the quotes around the value are both removed.
  EXPECT_EQ(p->VideoBusID(), "bus 1");
  EXPECT_EQ(p->ConfigFileName(), "/tmp/my cfg.ini");

  // A new parse clears the per-start fields but keeps the sticky ones.
  p->ParseParameters(TKVXParameterList{"https://not-ours/?l=x"});
  EXPECT_FALSE(p->SilentMode());
  EXPECT_EQ(p->Login(), "");
  EXPECT_EQ(p->VideoBusID(), "");
  EXPECT_TRUE(p->SubProcess());
  EXPECT_TRUE(p->Debug());
  EXPECT_EQ(p->ConfigFileName(), "/tmp/my cfg.ini");

  p->ParseParameters(TKVXParameterList{"kvx-not-a-link"});
  // A text that starts with kvx but is not a link is kept as the URL, and no link fields are
  // filled from it.
  EXPECT_EQ(p->KVXURL(), "kvx-not-a-link");  // kept, but no link fields
  EXPECT_EQ(p->RSAddress(), "");
}

TEST(KVXLaunchParameters, WholeSwitchesOnly) {
  // "/SubProcess=1" does not match "/SubProcess" because only a whole item counts. "/SILENT" does
  // match "/silent", since case is ignored. No list at all means no switch.
  const std::optional<TKVXParameterList> params = TKVXParameterList{"/SubProcess=1", "/SILENT"};
  EXPECT_TRUE(HasSwitch(params, "/silent"));
  EXPECT_FALSE(HasSwitch(params, "/SubProcess"));
  EXPECT_FALSE(HasSwitch(std::nullopt, "/silent"));
}

// Collects every debug line passed to the log hook.
class TLines : public TKVXUtilsLogHook {
 public:
  void LogDebug(TKVXLogSelf, std::string_view m) override { Lines.emplace_back(m); }
  std::vector<std::string> Lines;
};

TEST(KVXLaunchParameters, LoggedListMasksSecrets) {
  auto hook = MakeKVX<TLines>();
  SetGlobalUtilsLog(hook);
  const char* argv[] = {"/opt/KVXClient", "kvx://h/?l=bob&p=secret&pinCode=4321&a=join", "/debug"};
  // argv[0] is the program's path: it appears in the header line but is not one of the 2
  // parameters counted.
  auto list = BuildLaunchParameterList(3, argv);
  SetGlobalUtilsLog(nullptr);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->at(0),
            "kvx://h/?l=bob&p=secret&pinCode=4321&a=join");  // the value itself is intact
  ASSERT_EQ(hook->Lines.size(), 3u);
  EXPECT_EQ(hook->Lines[0], "There is 2 parameters on /opt/KVXClient command line:");
  // Only the log line hides the p and pinCode values; the list entry above keeps them.
  EXPECT_EQ(hook->Lines[1], "[Parameter #1]: [kvx://h/?l=bob&p=***&pinCode=***&a=join]");
  EXPECT_EQ(hook->Lines[2], "[Parameter #2]: [/debug]");
  const char* none[] = {"/opt/KVXClient"};
  // With only the program path, no list is built.
  EXPECT_FALSE(BuildLaunchParameterList(1, none));
}

}  // namespace
}  // namespace kvx
