#include "platform/KVXWindowsRegistryEditor.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "KVXPlatformTestSupport.h"
#include "foundation/os/KVXMachinePolicy.h"

namespace kvx {
namespace {

class RegistryEditorTest : public ::testing::Test {
 protected:
  // A new folder per test, so each editor starts without a registry file.
  test::TTempDir FDir;
  // The editor is built when the fixture is built, before any write creates the file.
  TKVXPtr<TKVXWindowsRegistryEditor> FEditor =
      MakeKVX<TKVXWindowsRegistryEditor>(FDir / "registry.ini");
};

TEST_F(RegistryEditorTest, ValuesReadBackWithTheirTypesAndMissingOnesGiveDefaults) {
  const std::string key = "\\SOFTWARE\\Varnel Soft\\Quillon\\Client";
  // Leading and trailing spaces, quotes, a backslash and a newline must all survive the round trip
  // through the file.
  FEditor->WriteStringValue(HKEY_CURRENT_USER, key, "Text", " spaced \"quoted\" \\ line\nend ");
  FEditor->WriteIntegerValue(HKEY_CURRENT_USER, key, "Number", -5);
  FEditor->WriteBooleanValue(HKEY_CURRENT_USER, key, "Flag", true);
  // A string written in the policy file's "dword:" form must still read back as a string here. In
  // a policy file the same form reads as an integer.
  FEditor->WriteStringValue(HKEY_CURRENT_USER, key, "LooksNumeric", "dword:00000001");

  // A second editor reads the file afresh; key paths and names ignore case and outer '\'.
  auto other = MakeKVX<TKVXWindowsRegistryEditor>(FDir / "registry.ini");
  // Lower case, no leading '\' and a trailing '\', yet it names the same key.
  const std::string sameKey = "software\\varnel soft\\quillon\\client\\";
  EXPECT_EQ(other->ReadStringValue(HKEY_CURRENT_USER, sameKey, "text"),
            " spaced \"quoted\" \\ line\nend ");
  EXPECT_EQ(other->ReadIntegerValue(HKEY_CURRENT_USER, key, "Number"), -5);
  EXPECT_TRUE(other->ReadBooleanValue(HKEY_CURRENT_USER, key, "Flag"));
  EXPECT_EQ(other->ReadStringValue(HKEY_CURRENT_USER, key, "LooksNumeric"), "dword:00000001");

  // A missing value reads as "", 0 or false depending on the reader. A missing key "Other" gives
  // the same defaults.
  EXPECT_EQ(other->ReadStringValue(HKEY_CURRENT_USER, key, "Missing"), "");
  EXPECT_EQ(other->ReadIntegerValue(HKEY_CURRENT_USER, "Other", "Number"), 0);
  EXPECT_FALSE(other->ReadBooleanValue(HKEY_CURRENT_USER, "Other", "Flag"));
  // Reading a value with the other type throws, in both directions.
  EXPECT_THROW(other->ReadIntegerValue(HKEY_CURRENT_USER, key, "Text"), ERegistryException);
  EXPECT_THROW(other->ReadStringValue(HKEY_CURRENT_USER, key, "Number"), ERegistryException);
}

TEST_F(RegistryEditorTest, DeletionsAndProgrammingErrors) {
  test::TPlatformLogCapture capture;
  // Deleting a key that does not exist still reports success.
  EXPECT_TRUE(FEditor->DeleteKey(HKEY_CURRENT_USER, "Missing\\Key"));
  FEditor->WriteStringValue(HKEY_CURRENT_USER, "A\\B", "v", "1");
  FEditor->WriteStringValue(HKEY_CURRENT_USER, "A\\B\\C", "v", "2");
  // "A\\BC" shares the text prefix "A\\B" but is a different key.
  FEditor->WriteStringValue(HKEY_CURRENT_USER, "A\\BC", "v", "3");
  // Deleting a value that is not there raises nothing.
  FEditor->DeleteStringValue(HKEY_CURRENT_USER, "A\\B", "missing");
  FEditor->DeleteStringValue(HKEY_CURRENT_USER, "A\\BC", "v");
  EXPECT_EQ(FEditor->ReadStringValue(HKEY_CURRENT_USER, "A\\BC", "v"), "");
  // Deleting in lower case removes "A\\B", and the subkey "A\\B\\C" goes with it, as the next
  // check shows.
  EXPECT_TRUE(FEditor->DeleteKey(HKEY_CURRENT_USER, "a\\b"));
  EXPECT_EQ(FEditor->ReadStringValue(HKEY_CURRENT_USER, "A\\B\\C", "v"), "");

  // Each of these three misuses aborts and logs one assertion, counted by its tag below.
  EXPECT_THROW(FEditor->WriteStringValue(HKEY_CURRENT_USER, "A", "v", ""), EAbort);
  // Once the outer '\' is dropped, this key path is empty.
  EXPECT_THROW(FEditor->ReadStringValue(HKEY_CURRENT_USER, "\\", "v"), EAbort);
  // Machine keys cannot be written through this editor.
  EXPECT_THROW(FEditor->WriteIntegerValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", 1), EAbort);
  EXPECT_EQ(capture.Log->Count("E [ASSERT] v "), 1u);
  EXPECT_EQ(capture.Log->Count("E [ASSERT] k "), 1u);
  EXPECT_EQ(capture.Log->Count("E [ASSERT] ok:SOFTWARE\\X "), 1u);
}

TEST_F(RegistryEditorTest, MachineKeysComeFromThePolicyFile) {
  const std::string policy = FDir / "policy.ini";
  // The policy file has a comment line, spaces around '=' and a hexadecimal dword.
  std::ofstream(policy) << "; administrator's file\n[SOFTWARE\\Policies\\Varnel\\Client]\n"
                           "configDir = $HOME/cfg\nsyslogPort=514\nHexPort=dword:00000202\n";
  ::setenv(KVXMachinePolicyEnvVar, policy.c_str(), 1);
  // The previous owner is returned here and put back at the end of the test.
  const uid_t owner = SetMachinePolicyOwnerForTests(::getuid());  // stands in for root's file
  const std::string key = "SOFTWARE\\Policies\\Varnel\\Client";
  // The value name matches regardless of case, and $HOME is read back as written, not expanded.
  EXPECT_EQ(FEditor->ReadStringValue(HKEY_LOCAL_MACHINE, key, "configdir"), "$HOME/cfg");
  EXPECT_EQ(FEditor->ReadIntegerValue(HKEY_LOCAL_MACHINE, key, "syslogPort"), 514);
  // dword:00000202 is hexadecimal 0x202, that is 2 × 256 + 2 = 514.
  EXPECT_EQ(FEditor->ReadIntegerValue(HKEY_LOCAL_MACHINE, key, "HexPort"), 514);
  // A key that exists in the policy cannot be deleted. A machine key that is absent, on the next
  // line, reports success.
  EXPECT_FALSE(FEditor->DeleteKey(HKEY_LOCAL_MACHINE, key));
  EXPECT_TRUE(FEditor->DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\None"));
  ::unsetenv(KVXMachinePolicyEnvVar);
  SetMachinePolicyOwnerForTests(owner);
  // Without the environment variable, no policy file is read and the value is empty.
  EXPECT_EQ(FEditor->ReadStringValue(HKEY_LOCAL_MACHINE, key, "configDir"), "");
}

}  // namespace
}  // namespace kvx
