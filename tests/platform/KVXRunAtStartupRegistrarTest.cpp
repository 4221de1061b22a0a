/*
 * Tests the registrar that writes a desktop autostart entry in a temporary folder, with a
 * first-run flag kept by a registry editor backed by an INI file. ExecCommand quotes the program
 * path and escapes characters for the Exec key. InitRunAtStartup registers only on the first run,
 * and on later runs refreshes only the command.
 */
#include "platform/KVXRunAtStartupRegistrar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KVXPlatformTestSupport.h"
#include "platform/KVXWindowsRegistryEditor.h"

namespace kvx {
namespace {

std::string ReadAll(const std::string& AFile) {
  std::ifstream in(AFile);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class RunAtStartupTest : public ::testing::Test {
 protected:
  TKVXPtr<TKVXRunAtStartupRegistrar> Registrar(const std::string& AProgram) {
    return MakeKVX<TKVXRunAtStartupRegistrar>(
        FEditor, TKVXRunAtStartupOptions{AProgram, FDir / "autostart"});
  }

  test::TTempDir FDir;
  TKVXPtr<TKVXWindowsRegistryEditor> FEditor =
      MakeKVX<TKVXWindowsRegistryEditor>(FDir / "registry.ini");
};

TEST_F(RunAtStartupTest, ExecQuotesAndEscapesTheProgramPath) {
  const struct {
    const char* Program;
    const char* Exec;
  } cases[] = {
      {"/opt/Varnel Client/client.bin", R"("/opt/Varnel Client/client.bin" /StartHidden)"},
      {"/opt/a$b/c", R"("/opt/a\\$b/c" /StartHidden)"},
      {"/opt/a\"b/c", R"("/opt/a\\"b/c" /StartHidden)"},
      {"/opt/a\\b/c", R"("/opt/a\\\\b/c" /StartHidden)"},
      {"/opt/100%/c", R"("/opt/100%%/c" /StartHidden)"},
      {"/opt/a\nb/c", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Registrar(c.Program)->ExecCommand(), c.Exec) << c.Program;
  // The run value name is the program file name without its extension.
  EXPECT_EQ(Registrar("/opt/Varnel Client/client.bin")->GetRunValueName(), "client");
}

TEST_F(RunAtStartupTest, FirstRunRegistersOnceAndARemovedEntryStaysRemoved) {
  test::TPlatformLogCapture capture;
  auto registrar = Registrar("/opt/x/client");
  InitRunAtStartup(FEditor, registrar);
  // The first Init must set the defined flag and write the entry with its group header, command
  // and type.
  EXPECT_TRUE(
      FEditor->ReadBooleanValue(HKEY_CURRENT_USER, KVXClientUserKey, KVXRunAtStartupDefinedValue));
  ASSERT_TRUE(registrar->IsRegistered());
  const std::string entry = ReadAll(registrar->EntryFile());
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(entry.find("\nExec=\"/opt/x/client\" /StartHidden\n"), std::string::npos);
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);

  registrar->UnregisterCurrentProgram();
  EXPECT_FALSE(registrar->IsRegistered());
  // With the flag already set, Init does not register again, so the user's removal stays in force,
  // and no error is logged.
  InitRunAtStartup(FEditor, registrar);
  EXPECT_FALSE(registrar->IsRegistered());
  EXPECT_EQ(capture.Log->Count("E "), 0u);
}

TEST_F(RunAtStartupTest, ALaterStartRefreshesTheCommandAndKeepsADisabledEntryDisabled) {
  InitRunAtStartup(FEditor, Registrar("/opt/old/client"));
  // The entry file name comes from the program name "client", so the old and new paths share one
  // file.
  const std::string file = Registrar("/opt/new/client")->EntryFile();
  // The desktop's settings disabled the entry and added their own key.
  std::string text = ReadAll(file);
  text += "Hidden=true\nX-Desktop-Note=kept\n";
  std::ofstream(file) << text;

  auto registrar = Registrar("/opt/new/client");
  InitRunAtStartup(FEditor, registrar);
  const std::string entry = ReadAll(file);
  // The Exec line is replaced with the new path, while Hidden=true and the unknown key written by
  // the desktop are kept.
  EXPECT_NE(entry.find("Exec=\"/opt/new/client\" /StartHidden\n"), std::string::npos);
  EXPECT_EQ(entry.find("/opt/old/"), std::string::npos);
  EXPECT_NE(entry.find("Hidden=true\n"), std::string::npos);
  EXPECT_NE(entry.find("X-Desktop-Note=kept\n"), std::string::npos);
}

TEST_F(RunAtStartupTest, AnEntryWithoutCommandGetsOneAndAnUnwritablePathIsLogged) {
  std::filesystem::create_directories(FDir / "autostart");
  std::ofstream(FDir / "autostart/client.desktop") << "[Desktop Entry]\nName=client\n";
  auto registrar = Registrar("/opt/x/client");
  EXPECT_FALSE(registrar->IsRegistered());
  registrar->RegisterCurrentProgram();
  EXPECT_TRUE(registrar->IsRegistered());
  EXPECT_EQ(ReadAll(registrar->EntryFile()),
            "[Desktop Entry]\nExec=\"/opt/x/client\" /StartHidden\nName=client\n");

  test::TPlatformLogCapture capture;
  // A path containing a newline cannot go into Exec, so registration logs exactly one error
  // instead of writing the entry.
  Registrar("/opt/a\nb/client")->RegisterCurrentProgram();
  EXPECT_EQ(capture.Log->Count("E The program path cannot be written"), 1u);
}

}  // namespace
}  // namespace kvx
