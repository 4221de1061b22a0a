/*
 * Checks the password store's wc: protected form: round trips of UTF-8 text, a fresh encoding each
 * time, Base64 broken over lines, and errors on damaged or foreign values. An empty password
 * creates no key file. Values in other forms decode unchanged without touching the key,
 * IsStoredPasswordForm recognises a fixed set of lower-case prefixes, and the local-machine flag
 * adds one warning per encoding.
 */
#include "config/credentials/KVXSecurePasswordStoreImpl.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"
#include "config/credentials/SCrypt.h"

namespace kvx {
namespace {

using test::TScopedLog;
using test::TTempDir;

class KVXSecurePasswordStoreTest : public ::testing::Test {
 protected:
  TTempDir FDir;
  // Members start in declaration order, so FDir exists before FProtection uses it, and FProtection
  // before FStore.
  TKVXPtr<TKVXFileKeyDataProtection> FProtection =
      MakeKVX<TKVXFileKeyDataProtection>(FDir.File("cfg"));
  TKVXPtr<TKVXSecurePasswordStore> FStore = MakeKVX<TKVXSecurePasswordStore>(FProtection);

  static TKVXSecureString S(const std::string& text) { return TKVXSecureString::FromString(text); }
  std::string Decode(const std::string& stored) {
    return FStore->DecodePassword("user", S(stored));
  }
};

TEST_F(KVXSecurePasswordStoreTest, ProtectedFormRoundTrip) {
  // Multi-byte UTF-8 text.
  const std::string password = "P\xC3\xA4sswort \xE2\x82\xAC \xE6\xBC\xA2\xE5\xAD\x97";
  const TKVXSecureString first = FStore->EncodePassword("user", S(password));
  const TKVXSecureString second = FStore->EncodePassword("user", S(password));
  EXPECT_TRUE(first.StartsWith("wc:"));
  EXPECT_FALSE(first == second) << "two encodings of one password differ";
  EXPECT_EQ(FStore->DecodePassword("user", first), password);
  // The account name given when decoding does not have to match the one used to encode.
  EXPECT_EQ(FStore->DecodePassword("other account", second), password);
  EXPECT_EQ(DecodeStoredPassword(*FStore, "user", first).ToString(), password);
  EXPECT_TRUE(IsStoredPasswordForm(first));

  // The Base64 part may come broken over lines.
  const std::string text = first.ToString();
  const std::string lines =
      text.substr(0, 10) + "\r\n" + text.substr(10, 7) + "\n" + text.substr(17);
  EXPECT_EQ(Decode(lines), password);
}

TEST_F(KVXSecurePasswordStoreTest, EmptyPasswordNeedsNoKey) {
  EXPECT_TRUE(FStore->EncodePassword("user", {}).IsEmpty());
  EXPECT_EQ(FStore->DecodePassword("user", {}), "");
  EXPECT_FALSE(std::filesystem::exists(FProtection->KeyFile()));
}

TEST_F(KVXSecurePasswordStoreTest, DamagedProtectedValuesRaise) {
  std::string stored = FStore->EncodePassword("user", S("secret")).ToString();
  // Replaces the character at 10 with a different Base64 letter, which changes the decoded bytes.
  stored[10] = stored[10] == 'A' ? 'B' : 'A';
  EXPECT_THROW(Decode(stored), EKVXDataProtectionError);
  // Protected under another user's key.
  auto foreign =
      MakeKVX<TKVXSecurePasswordStore>(MakeKVX<TKVXFileKeyDataProtection>(FDir.File("x")));
  EXPECT_THROW(Decode(foreign->EncodePassword("user", S("secret")).ToString()),
               EKVXDataProtectionError);
  try {
    // Five Base64 characters do not make whole bytes, so decoding fails in the Base64 step with
    // this message.
    Decode("wc:Zm9vY");
    ADD_FAILURE() << "no exception";
  } catch (const EScryptException& e) {
    EXPECT_STREQ(e.what(), "Invalid base64 hash string");
  }
}

TEST_F(KVXSecurePasswordStoreTest, OtherFormsPassUnchanged) {
  // Upper-case WC:, enc:, jwt: and plain text come back as given, and no key file is made.
  for (const char* value : {"WC:AAAA", "enc:c2VjcmV0", "jwt:eyJhbGciOi", "clear password"})
    EXPECT_EQ(Decode(value), value);
  EXPECT_FALSE(std::filesystem::exists(FProtection->KeyFile()));

  const struct {
    const char* Value;
    bool Stored;
  } forms[] = {{"wc:x", true},         {"sha1:x", true},
               {"tok:x", true},        {"tok_unauthenticated:x", true},
               {"jwt:x", true},        {"jwt_unauthenticated:x", true},
               {"scryptsha1:x", true}, {"oauth:x", true},
               {"saml:x", true},       {"enc:x", false},
               {"WC:x", false},        {"JWT:x", false},
               {"password", false},    {"", false}};
  for (const auto& f : forms) EXPECT_EQ(IsStoredPasswordForm(S(f.Value)), f.Stored) << f.Value;

  EXPECT_EQ(FStore->EncodeBase64(S("abc")).ToString(), "enc:YWJj");
  // A value that already starts with enc: is not encoded again.
  EXPECT_EQ(FStore->EncodeBase64(S("enc:YWJj")).ToString(), "enc:YWJj");
  // The server address does not enter the account name.
  EXPECT_EQ(PasswordAccountName("alice", "https://server.example"), "alice");
}

TEST_F(KVXSecurePasswordStoreTest, LocalMachineFlagWarnsOnEveryEncoding) {
  TScopedLog log;
  auto count = [&] {
    int n = 0;
    for (const auto& w : log->Warnings()) n += w == "Password is encrypted with local machine key";
    return n;
  };
  // The flag is static, so it is switched off again below for the sake of later tests.
  TKVXSecurePasswordStore::SetCryptProtectLocalMachine(true);
  EXPECT_TRUE(TKVXSecurePasswordStore::GetCryptProtectLocalMachine());
  const TKVXSecureString stored = FStore->EncodePassword("user", S("pw"));
  EXPECT_EQ(count(), 1);
  FStore->EncodePassword("user", S("pw"));
  EXPECT_EQ(count(), 2);
  TKVXSecurePasswordStore::SetCryptProtectLocalMachine(false);
  const size_t before = log->Warnings().size();
  FStore->EncodePassword("user", S("pw"));
  EXPECT_EQ(log->Warnings().size(), before);
  // A value encoded while the flag was on still decodes after it is off.
  EXPECT_EQ(FStore->DecodePassword("user", stored), "pw");
}

}  // namespace
}  // namespace kvx
