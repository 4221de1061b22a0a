// The pin store read from a folder of certificate files, and its answers.
#include "comm/tls/KVXPinnedCertsImpl.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "comm/tls/KVXCertificateText.h"

namespace kvx {
namespace {
namespace fs = std::filesystem;

using TCert = std::unique_ptr<X509, decltype(&X509_free)>;

// Returns an owning pointer that frees the certificate on destruction. It is null when the file is
// missing or its first PEM block does not parse.
TCert ReadPem(const std::string& AFile) {
  FILE* f = fopen(AFile.c_str(), "r");
  TCert cert(f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr, X509_free);
  if (f) fclose(f);
  return cert;
}

// Writes the DER encoding, used to make a .crt pin file that the loader reads as DER.
void WriteDer(const std::string& AFile, X509* ACert) {
  unsigned char* der = nullptr;
  const int size = i2d_X509(ACert, &der);
  std::ofstream(AFile, std::ios::binary).write(reinterpret_cast<char*>(der), size);
  OPENSSL_free(der);
}

// A certificate block encrypted with a password, as PEM allows.
void WriteEncryptedPem(const std::string& AFile, X509* ACert) {
  BIO* bio = BIO_new_file(AFile.c_str(), "w");
  unsigned char password[] = "secret";
  // The 6 is the password's length without its terminating null. The loader is expected to refuse
  // the encrypted block.
  PEM_ASN1_write_bio(reinterpret_cast<i2d_of_void*>(i2d_X509), PEM_STRING_X509, bio, ACert,
                     EVP_aes_128_cbc(), password, 6, nullptr, nullptr);
  BIO_free(bio);
}

// Matches the text anywhere in a line, not only as a prefix.
size_t CountContaining(const std::vector<std::string>& ALines, const std::string& AText) {
  return size_t(std::count_if(ALines.begin(), ALines.end(), [&](const std::string& l) {
    return l.find(AText) != std::string::npos;
  }));
}

class KVXPinnedCertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder under HOME, named after the test, so files from one test never
    // show up in another; TearDown removes it.
    Dir = fs::path(getenv("HOME")) /
          ("pins-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string At(const std::string& AName) const { return (Dir / AName).string(); }
  static std::string Fingerprint(const std::string& APemFile) {
    return CertFingerprint(ReadPem(APemFile).get());
  }

  fs::path Dir;
  test::TLogCapture Log;
  const test::TKVXTestPKI& PKI = test::TestPKI();
};

TEST_F(KVXPinnedCertsTest, FolderOfPinFiles) {
  fs::copy_file(PKI.Host.Cert, At("test.kvx.example.pem"));
  // Pin files are named host plus extension, so test.kvx.example has two. The .crt, holding the
  // other host's certificate, is loaded and the .pem is skipped as already pinned, which is why
  // OtherHost matches below and Host mismatches.
  WriteDer(At("test.kvx.example.crt"), ReadPem(PKI.OtherHost.Cert).get());  // listed first
  // .txt is not an accepted extension, so the host stays unpinned.
  fs::copy_file(PKI.Host.Cert, At("txt.kvx.example.txt"));
  WriteEncryptedPem(At("enc.kvx.example.pem"), ReadPem(PKI.Host.Cert).get());
  std::ofstream(At("bad.kvx.example.pem")) << "-----BEGIN CERTIFICATE-----\nnot base64!\n"
                                              "-----END CERTIFICATE-----\n";
  fs::copy_file(PKI.Expired.Cert, At("Old.KVX.Example.pem"));
  // PEM text in a .der file fails the DER parse. It is the only file that logs "(trying DER
  // format)".
  fs::copy_file(PKI.Loopback.Cert, At("loopback.der"));  // PEM bytes where DER is expected

  auto pins = MakeKVX<TKVXPinnedCerts>(Dir.string());
  pins->LoadCerts();
  const auto lines = Log.Lines();

  EXPECT_EQ(pins->CheckCert("test.kvx.example", Fingerprint(PKI.OtherHost.Cert)),
            TKVXPinCheck::pcMatch);
  EXPECT_EQ(pins->CheckCert("test.kvx.example", Fingerprint(PKI.Host.Cert)),
            TKVXPinCheck::pcMismatch);
  EXPECT_EQ(CountContaining(lines, "W Skip loading file " + At("test.kvx.example.pem") +
                                       ": fqdn test.kvx.example already pinned"),
            1u);

  EXPECT_EQ(pins->CheckCert("txt.kvx.example", Fingerprint(PKI.Host.Cert)),
            TKVXPinCheck::pcNotPinned);
  EXPECT_EQ(CountContaining(lines, "W Unable to load cert from file " + At("txt.kvx.example.txt") +
                                       ": unknown type (allowed extension .pem or .der/.crt/.cer)"),
            1u);

  // Both the encrypted block and the non-base64 block fail as PEM, log two warnings and pin
  // nothing.
  for (const char* name : {"enc.kvx.example", "bad.kvx.example"}) {
    const std::string file = At(std::string(name) + ".pem");
    EXPECT_EQ(pins->CheckCert(name, Fingerprint(PKI.Host.Cert)), TKVXPinCheck::pcNotPinned) << name;
    EXPECT_EQ(CountContaining(lines,
                              "W TKVXPinnedCerts.LoadCert failed to create X509 from "
                              "filename " +
                                  file + " (trying PEM format)"),
              1u);
    EXPECT_EQ(CountContaining(lines, "W Unable to load cert from file " + file +
                                         " (allowed format: unencrypted PEM or DER)"),
              1u);
  }
  EXPECT_EQ(CountContaining(lines, "(trying DER format)"), 1u);
  EXPECT_EQ(pins->CheckCert("loopback", Fingerprint(PKI.Loopback.Cert)), TKVXPinCheck::pcNotPinned);

  // The host of a file name is compared in lower case; an expired pin stays.
  EXPECT_EQ(pins->CheckCert("old.kvx.example.", Fingerprint(PKI.Expired.Cert)),
            TKVXPinCheck::pcMatch);
  EXPECT_EQ(CountContaining(lines, "W Pinned cert of /O=KVX Test PKI/CN=test.kvx.example expired"),
            1u);
  // The info line shows only the fingerprint's first 32 characters followed by "...".
  EXPECT_EQ(CountContaining(lines, "I Pin cert for FQDN old.kvx.example with SHA256 fingerprint " +
                                       Fingerprint(PKI.Expired.Cert).substr(0, 32) + "..."),
            1u);
  // Two certificates end up pinned: the .crt for test.kvx.example and Old.KVX.Example.pem.
  EXPECT_EQ(CountContaining(lines, "I [Pinned certificate]"), 2u);
  EXPECT_EQ(CountContaining(lines, "I File:        " + At("Old.KVX.Example.pem")), 1u);
}

TEST_F(KVXPinnedCertsTest, MissingFolderPinsNothingWithOneWarning) {
  auto pins = MakeKVX<TKVXPinnedCerts>(At("absent"));
  pins->LoadCerts();
  const auto lines = Log.Lines();
  // A missing folder logs exactly this one warning and leaves the store empty.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "W Unable to load pinned certs, dir not existing: " + At("absent"));
  EXPECT_EQ(pins->CheckCert("test.kvx.example", Fingerprint(PKI.Host.Cert)),
            TKVXPinCheck::pcNotPinned);
}

TEST_F(KVXPinnedCertsTest, CheckCertAnswers) {
  fs::copy_file(PKI.Host.Cert, At("test.kvx.example.pem"));
  auto pins = MakeKVX<TKVXPinnedCerts>(Dir.string());
  pins->LoadCerts();
  struct {
    std::string Host, Fingerprint;
    TKVXPinCheck Expected;
  } cases[] = {
      {"test.kvx.example", Fingerprint(PKI.Host.Cert), TKVXPinCheck::pcMatch},
      {"TEST.kvx.EXAMPLE", Fingerprint(PKI.Host.Cert), TKVXPinCheck::pcMatch},
      {"test.kvx.example", Fingerprint(PKI.OtherHost.Cert), TKVXPinCheck::pcMismatch},
      {"test.kvx.example", "", TKVXPinCheck::pcMismatch},
      {"other.kvx.example", Fingerprint(PKI.Host.Cert), TKVXPinCheck::pcNotPinned},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pins->CheckCert(c.Host, c.Fingerprint), c.Expected) << c.Host << " " << c.Fingerprint;
  const auto lines = Log.Lines();
  EXPECT_EQ(CountContaining(lines, "W Given finger print empty"), 1u);
  // The debug line with Result=2 is expected for two of the five checks.
  EXPECT_EQ(CountContaining(lines, "D Check pinned cert with FQDN test.kvx.example Result=2"), 2u);
}

// The fingerprint is the one `openssl x509 -fingerprint -sha256` prints, in lower case.
TEST_F(KVXPinnedCertsTest, FingerprintMatchesTheOpenSSLTool) {
  const std::string command =
      "openssl x509 -noout -fingerprint -sha256 -in '" + PKI.Host.Cert + "'";
  // Runs the openssl command-line tool on the same file. The text after '=' is taken, the line end
  // stripped and the result lower-cased before comparing.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[256] = {};
  ASSERT_NE(fgets(buf, sizeof buf, pipe), nullptr);
  pclose(pipe);
  std::string tool(buf);
  tool = tool.substr(tool.find('=') + 1);
  while (!tool.empty() && (tool.back() == '\n' || tool.back() == '\r')) tool.pop_back();
  std::transform(tool.begin(), tool.end(), tool.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  const std::string ours = Fingerprint(PKI.Host.Cert);
  // 32 SHA-256 bytes as two hex digits each, joined by 31 colons: 64 + 31 = 95 characters.
  EXPECT_EQ(ours.size(), 95u);
  EXPECT_EQ(ours, tool);
  EXPECT_EQ(ours.find_first_not_of("0123456789abcdef:"), std::string::npos);
}

}  // namespace
}  // namespace kvx
