/*
 * Checks the built-in configuration template. WriteConfigTemplate must write ConfigTemplate() byte
 * for byte, and loading that file through MakeIniConfig must give the record defaults with no
 * warnings. Saving the loaded config then keeps the template's comment lines, writes CRLF line
 * ends, and places the keys the template lacks after its commented examples and at the end.
 */
#include "config/ini/KVXConfigTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "KVXConfigTestUtils.h"
#include "config/ini/KVXIniConfigImpl.h"

namespace kvx {
namespace {

using test::ReadFile;
using test::TScopedLog;
using test::TTempDir;

TEST(KVXConfigTemplate, WrittenByteForByte) {
  TTempDir dir;
  const std::string file = dir.File("config.ini");
  WriteConfigTemplate(file);
  const std::string bytes = ReadFile(file);
  EXPECT_EQ(bytes, ConfigTemplate());
  // Size and line count pin the text exactly: 967 bytes in 35 lines, LF only, ending with a
  // newline.
  EXPECT_EQ(bytes.size(), 967u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 35);
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  EXPECT_EQ(bytes.back(), '\n');
  // rfind at position 0 can match only at the start, so this is a starts-with check on the file's
  // opening lines.
  EXPECT_EQ(
      bytes.rfind("; Set the maximum rate value of the file transfer in bps (bytes per second)\n"
                  "; FileTransferByteRateMax = 819200\n\n; AutoUpdate = false\n\n[Audio video]\n",
                  0),
      0u);
  EXPECT_NE(
      bytes.find("\n[Kiosk mode]\n; Enabled = true\n; RefreshMS = 5000\n\n"
                 "; [Passive remote room.Auditoire] ; Set Passive Remote Room attendee Button "
                 "Title\n"),
      std::string::npos);
}

TEST(KVXConfigTemplate, LoadsToDefaultsAndSavesAroundItsComments) {
  TScopedLog log;
  TTempDir dir;
  const std::string file = dir.File("config.ini");
  WriteConfigTemplate(file);
  // The master path does not exist, so only the template and the defaults apply.
  auto c = MakeIniConfig(file, dir.File("no-master.ini"));
  c->Load();

  EXPECT_EQ(int32_t(c->ScreenSharing().MaxFPS), 24);
  EXPECT_EQ(c->ScreenSharing().MaxBitrateKb, -1);
  EXPECT_EQ(int32_t(c->ScreenSharing().MaxPixels), 0);
  EXPECT_EQ(c->Window().Width, -1);
  EXPECT_EQ(c->Window().Height, -1);
  EXPECT_EQ(c->Window().DefaultFont, "Open Sans");
  EXPECT_TRUE(c->AudioVideo().Denoise && c->AudioVideo().AEC && c->AudioVideo().GainControl);
  const auto& g = c->Global();
  EXPECT_TRUE(g.AutoUpdate && g.NotificationSong && g.QosCPU && g.VVM);
  EXPECT_FALSE(g.ToolbarAtBottom || g.AutoAnswer || g.CryptProtectLocalMachine);
  // A commented key is not read: FileTransferByteRateMax stays at its default 0, not 819200.
  EXPECT_EQ(g.FileTransferByteRateMax, 0);
  EXPECT_EQ(g.config_version, "");
  EXPECT_EQ(c->Network().Layer, "");
  EXPECT_FALSE(c->KioskMode().FullScreen);
  EXPECT_TRUE(c->Servers().empty());
  EXPECT_TRUE(c->PassiveRemoteRooms().empty());
  EXPECT_TRUE(log->Warnings().empty());

  c->Save();
  const std::string text = ReadFile(file);
  // The save rewrites comment lines with CRLF ends and adds config_version and MuteNotifications.
  // It leaves out GUIOptions, Layer and MaxFPS, which it does not write.
  EXPECT_NE(text.find("; FileTransferByteRateMax = 819200\r\n"), std::string::npos);
  EXPECT_NE(text.find("config_version = 17.1.11\r\n"), std::string::npos);
  EXPECT_NE(text.find("MuteNotifications = 0\r\n"), std::string::npos);
  EXPECT_EQ(text.find("GUIOptions"), std::string::npos);
  EXPECT_EQ(text.find("\r\nLayer ="), std::string::npos);
  EXPECT_EQ(text.find("MaxFPS"), std::string::npos);
  // The commented room examples close the kiosk section, so its keys follow them; the sections
  // the template lacks come at the end.
  const size_t lastComment = text.find("; Login = spectators@example.com");
  ASSERT_NE(lastComment, std::string::npos);
  EXPECT_GT(text.find("FullScreen = false"), lastComment);
  EXPECT_GT(text.find("[Window]"), text.find("FullScreen = false"));
  EXPECT_GT(text.find("[Server]"), text.find("[Window]"));
}

}  // namespace
}  // namespace kvx
