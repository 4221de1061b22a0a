/*
 * Tests the reader of the machine policy file, an INI-like file whose sections are registry-style
 * key paths. An environment variable can point the reader at a test file. The reader accepts such
 * a file only when it belongs to the expected owner and no group or other user can write it;
 * otherwise it warns and keeps the default path. `SetMachinePolicyOwnerForTests` changes that
 * expected owner and returns the previous one, so each test restores it at the end.
 */
#include "foundation/os/KVXMachinePolicy.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "KVXTestLogCapture.h"
#include "KVXTestTempDir.h"

namespace kvx {
namespace {

TEST(MachinePolicyTest, SectionsByKeyPathWithValuesInFileOrder) {
  // Makes the current user the required owner, so this test's own file passes the ownership check.
  const uid_t owner =
      SetMachinePolicyOwnerForTests(::getuid());  // the test's file counts as root's
  const auto file =
      std::filesystem::temp_directory_path() / ("kvxpolicy-" + std::to_string(::getpid()));
  // The UTF-8 byte order mark and the "#" comment are skipped, and spaces around "=" are trimmed.
  // Surrounding quotes are removed while the space inside them is kept. A repeated name keeps its
  // first value, a line without "=" is ignored, and backslashes at either end of a key path do not
  // count.
  std::ofstream(file) << "\xEF\xBB\xBF# machine policy\n"
                         "[SOFTWARE\\Policies\\Varnel\\Client]\n"
                         "syslogServer1 = udp://127.0.0.1:514\n"
                         "syslogServer2=\"tcp://127.0.0.1:601 \"\n"
                         "syslogServer1=ignored repeat\n"
                         "not a value line\n"
                         "[\\Other\\Key\\]\n"
                         "a=1\n";
  ::setenv(KVXMachinePolicyEnvVar, file.c_str(), 1);
  EXPECT_EQ(MachinePolicyFile(), file.string());
  // Key paths and value names are matched without regard to case.
  EXPECT_EQ(ReadMachinePolicyValue("software\\policies\\varnel\\client", "SYSLOGSERVER1"),
            "udp://127.0.0.1:514");
  EXPECT_EQ(
      ReadMachinePolicyValues("SOFTWARE\\Policies\\Varnel\\Client"),
      (std::vector<std::pair<std::string, std::string>>{
          {"syslogServer1", "udp://127.0.0.1:514"}, {"syslogServer2", "tcp://127.0.0.1:601 "}}));
  EXPECT_TRUE(MachinePolicyKeyExists("Other\\Key"));
  EXPECT_EQ(ReadMachinePolicyValue("Other\\Key", "missing"), std::nullopt);
  EXPECT_TRUE(ReadMachinePolicyValues("No\\Such\\Key").empty());

  std::filesystem::remove(file);
  // Once the file is gone, lookups find nothing.
  EXPECT_EQ(ReadMachinePolicyValue("Other\\Key", "a"), std::nullopt);
  ::unsetenv(KVXMachinePolicyEnvVar);
  // With the variable unset, the default system path is used.
  EXPECT_EQ(MachinePolicyFile(), "/etc/varnel/policy.ini");
  SetMachinePolicyOwnerForTests(owner);
}

// The variable may point elsewhere only at a file the administrator owns that nobody else may
// change; any other file is refused (with a warning) and the machine's own policy holds.
TEST(MachinePolicyTest, ARedirectedFileMustBeTheAdministrators) {
  test::TTempDir dir;
  const std::string file = dir / "policy.ini";
  test::WriteAll(file, "[K]\nv=1\n");
  ::setenv(KVXMachinePolicyEnvVar, file.c_str(), 1);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const struct {
    uid_t Owner;
    mode_t Mode;
    bool Used;
  } cases[] = {
      {st.st_uid, 0644, true},  {st.st_uid, 0444, true},      {st.st_uid, 0664, false},
      {st.st_uid, 0646, false}, {st.st_uid + 1, 0644, false},
  };
  const uid_t saved = SetMachinePolicyOwnerForTests(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Owner) + " " + std::to_string(c.Mode));
    SetMachinePolicyOwnerForTests(c.Owner);
    ::chmod(file.c_str(), c.Mode);
    test::TLogCapture capture;
    EXPECT_EQ(ReadMachinePolicyValue("K", "v").has_value(), c.Used);
    EXPECT_EQ(MachinePolicyFile(), c.Used ? file : std::string(KVXDefaultMachinePolicyFile));
    bool warned = false;
    for (const auto& line : capture.Lines())
      warned |= line.rfind("W Machine policy file " + file + " ignored", 0) == 0;
    EXPECT_EQ(warned, !c.Used);
  }
  // A redirect to nothing does not switch the machine's policy off either.
  SetMachinePolicyOwnerForTests(st.st_uid);
  ::setenv(KVXMachinePolicyEnvVar, (dir / "missing.ini").c_str(), 1);
  // A variable naming a missing file leaves the default path in force.
  EXPECT_EQ(MachinePolicyFile(), KVXDefaultMachinePolicyFile);
  ::unsetenv(KVXMachinePolicyEnvVar);
  SetMachinePolicyOwnerForTests(saved);
}

}  // namespace
}  // namespace kvx
