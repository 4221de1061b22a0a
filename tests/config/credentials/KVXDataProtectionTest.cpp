/*
 * Exercises the file-key data protection: the key file is made lazily, owner-only and 32 bytes
 * long, and it is shared by each object over the same folder. Blobs carry a nonce per call and a
 * fixed overhead, and a flipped bit, a truncation or a foreign key makes Unprotect throw. A key
 * that is too short is rejected, a key with open rights is narrowed with one warning, and asking
 * for machine scope logs a warning and protects for the user only.
 */
#include "config/credentials/KVXDataProtection.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"

namespace kvx {
namespace {

using test::TScopedLog;
using test::TTempDir;

// Protects the text's bytes, passing the machine-scope flag through.
TKVXBytes Protect(IKVXDataProtection& p, const std::string& text, bool localMachine = false) {
  return p.Protect(reinterpret_cast<const uint8_t*>(text.data()), text.size(), localMachine);
}

mode_t ModeOf(const std::string& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  // The mask drops the file type bits, leaving the nine permission bits to compare with 0600.
  return st.st_mode & 0777;
}

TEST(KVXDataProtectionTest, KeyFileIsMadeOnFirstUseForTheUserOnly) {
  TTempDir dir;
  TScopedLog log;
  const std::string folder = dir.File("cfg");  // missing folders are made
  auto p = MakeKVX<TKVXFileKeyDataProtection>(folder);
  const std::string keyFile = p->KeyFile();
  EXPECT_FALSE(std::filesystem::exists(keyFile)) << "nothing is written before it is needed";

  const TKVXBytes blob = Protect(*p, "secret");
  ASSERT_TRUE(std::filesystem::exists(keyFile));
  EXPECT_EQ(ModeOf(keyFile), 0600u);
  EXPECT_EQ(std::filesystem::file_size(keyFile), 32u);
  EXPECT_EQ(p->Unprotect(blob).ToString(), "secret");

  // Another object over the same folder (a second process) uses the same key.
  auto again = MakeKVX<TKVXFileKeyDataProtection>(folder);
  EXPECT_EQ(again->Unprotect(blob).ToString(), "secret");

  // The key itself never reaches the log.
  const std::string key = test::ReadFile(keyFile);
  // No warning or error line may contain the raw key bytes.
  for (const auto& line : log->Warnings()) EXPECT_EQ(line.find(key), std::string::npos);
  for (const auto& line : log->Errors()) EXPECT_EQ(line.find(key), std::string::npos);
}

TEST(KVXDataProtectionTest, DamagedOrForeignBlobsRaise) {
  TTempDir dir;
  auto mine = MakeKVX<TKVXFileKeyDataProtection>(dir.File("mine"));
  auto other = MakeKVX<TKVXFileKeyDataProtection>(dir.File("other"));
  const TKVXBytes blob = Protect(*mine, "correct horse battery staple");
  EXPECT_NE(Protect(*mine, "correct horse battery staple"), blob) << "each blob has its own nonce";
  // The 28-character text gives a blob 28 bytes longer than the empty one, so the overhead does
  // not depend on the length.
  EXPECT_EQ(Protect(*mine, "").size(), blob.size() - 28) << "length of the text plus a fixed part";

  EXPECT_THROW(other->Unprotect(blob), EKVXDataProtectionError) << "another user's key";
  // Every byte counts: header, nonce, cipher text and tag.
  for (size_t i = 0; i < blob.size(); ++i) {
    TKVXBytes damaged = blob;
    // Flips the lowest bit of each byte in turn; every single change has to be detected.
    damaged[i] ^= 0x01;
    EXPECT_THROW(mine->Unprotect(damaged), EKVXDataProtectionError) << "byte " << i;
  }
  // Cuts to nothing, to 10 bytes and to one byte short.
  for (size_t cut : {size_t(0), size_t(10), blob.size() - 1}) {
    const TKVXBytes shortened(blob.begin(), blob.begin() + ptrdiff_t(cut));
    EXPECT_THROW(mine->Unprotect(shortened), EKVXDataProtectionError) << "cut at " << cut;
  }
  EXPECT_EQ(mine->Unprotect(blob).ToString(), "correct horse battery staple");
}

TEST(KVXDataProtectionTest, UnusableKeyFiles) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("short"));
  // Nine bytes, where the key file has to hold 32.
  test::WriteFile(dir.File("short/") + TKVXFileKeyDataProtection::KeyFileName, "too short");
  auto shortKey = MakeKVX<TKVXFileKeyDataProtection>(dir.File("short"));
  EXPECT_THROW(Protect(*shortKey, "x"), EKVXDataProtectionError);

  // A key others could read is narrowed to the user and still used.
  std::filesystem::create_directories(dir.File("open"));
  const std::string openFile = dir.File("open/") + TKVXFileKeyDataProtection::KeyFileName;
  test::WriteFile(openFile, std::string(32, 'k'));
  ::chmod(openFile.c_str(), 0644);
  TScopedLog log;
  auto open = MakeKVX<TKVXFileKeyDataProtection>(dir.File("open"));
  EXPECT_EQ(open->Unprotect(Protect(*open, "x")).ToString(), "x");
  EXPECT_EQ(ModeOf(openFile), 0600u);
  EXPECT_EQ(log->Warnings().size(), 1u);
}

TEST(KVXDataProtectionTest, MachineScopeIsLoggedAndFallsBackToTheUser) {
  TTempDir dir;
  auto p = MakeKVX<TKVXFileKeyDataProtection>(dir.File("k"));
  // Installed after construction, so only warnings from the Protect calls are counted.
  TScopedLog log;
  const TKVXBytes blob = Protect(*p, "pw", true);
  ASSERT_EQ(log->Warnings().size(), 1u);
  EXPECT_NE(log->Warnings()[0].find("current user only"), std::string::npos);
  EXPECT_EQ(p->Unprotect(blob).ToString(), "pw");
  Protect(*p, "pw", false);
  // A user-scope call adds no warning, so the count stays at the one from the machine-scope call.
  EXPECT_EQ(log->Warnings().size(), 1u);
}

}  // namespace
}  // namespace kvx
