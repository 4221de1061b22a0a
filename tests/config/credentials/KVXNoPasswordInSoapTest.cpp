/*
 * Checks that the password placeholder in an outgoing SOAP request is replaced only inside the
 * single wsse:Password element of the Security header, and with the encoded password of the
 * connection info singleton. The fixture installs a data protection over a temp folder and a
 * singleton holding a protected password. Replace feeds a request through
 * ReplacePasswordPlaceholder in a TObservedStream, then checks that the input was wiped and freed
 * and that the returned memory stream can be wiped too. WipeStream is also tested for block sizes,
 * write failures and writes that make no progress.
 */
#include "config/credentials/KVXNoPasswordInSoap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"
#include "config/credentials/KVXConnectInfosImpl.h"
#include "config/credentials/KVXSecurePasswordStoreImpl.h"

namespace kvx {
namespace {

using test::TScopedLog;
using test::TTempDir;

const std::string P(SSoapPasswordPlaceholder);

// A stream over a text the test keeps, so what happens to the bytes stays visible after the
// stream is gone.
class TObservedStream : public TKVXRequestStream {
 public:
  TObservedStream(std::string& AContent, bool& ADestroyed)
      : FContent(AContent), FDestroyed(ADestroyed) {}
  ~TObservedStream() override { FDestroyed = true; }
  int64_t Read(void* b, int64_t n) override {
    // Reads at most what is left past the current position.
    n = std::min<int64_t>(n, int64_t(FContent.size()) - FPos);
    std::memcpy(b, FContent.data() + FPos, size_t(n));
    FPos += n;
    return n;
  }
  int64_t Write(const void* b, int64_t n) override {
    // Once FFailAfter writes have been recorded, the next write throws instead.
    if (FFailAfter >= 0 && int(Writes.size()) >= FFailAfter) throw std::runtime_error("disk gone");
    Writes.push_back(n);
    // A stuck stream records the write but reports that no bytes were written.
    if (FStuck) return 0;
    std::memcpy(FContent.data() + FPos, b, size_t(n));
    FPos += n;
    return n;
  }
  // The origin is ignored; every offset counts from the start.
  int64_t Seek(int64_t o, TKVXSeekOrigin) override { return FPos = o; }
  int64_t GetSize() override { return int64_t(FContent.size()); }
  int64_t GetPosition() override { return FPos; }

  std::vector<int64_t> Writes;
  int FFailAfter = -1;
  bool FStuck = false;

 private:
  std::string& FContent;
  bool& FDestroyed;
  int64_t FPos = 0;
};

// The placeholder also appears in a comment and in another element whose attribute holds '>' and
// '/'; both must come out unchanged.
std::string Envelope(const std::string& APasswordElement, const std::string& ABody) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
         "<soapenv:Header>"
         "<!-- " +
         P +
         " -->"
         "<ns1:Client note=\"a > b / c\">" +
         P +
         "</ns1:Client>"
         "<wsse:Security xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
         "<wsse:UsernameToken><wsse:Username>alice</wsse:Username>" +
         APasswordElement +
         "</wsse:UsernameToken></wsse:Security></soapenv:Header>"
         "<soapenv:Body><ns2:SendChat><text>" +
         ABody +
         "</text><empty/></ns2:SendChat>"
         "</soapenv:Body></soapenv:Envelope>";
}

std::string PasswordElement(const std::string& AContent) {
  return "<wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-username-token-profile-1.0#PasswordText\">" +
         AContent + "</wsse:Password>";
}

class KVXNoPasswordInSoapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultDataProtection(MakeKVX<TKVXFileKeyDataProtection>(FDir.File("cfg")));
    FInfos->SetLogin("alice");
    FInfos->SetVMMSAddress("https://vmms.example");
    auto store = MakeKVX<TKVXSecurePasswordStore>();
    // Stored in protected form; the placeholder is replaced with the enc: Base64 of the plain
    // password, as FEncoded shows.
    FInfos->SetPassword(
        store->EncodePassword("alice", TKVXSecureString::FromString("s\xC3\xA9same")));
    SetConnectInfosSingleton(FInfos);
  }
  void TearDown() override {
    SetConnectInfosSingleton(nullptr);
    SetDefaultDataProtection(nullptr);
  }

  // Runs the replacement over ARequest; checks that the given stream was wiped and freed.
  std::string Replace(const std::string& ARequest) {
    std::string content = ARequest;
    bool destroyed = false;
    auto result = ReplacePasswordPlaceholder(std::make_unique<TObservedStream>(content, destroyed));
    // By the time the call returns, the input stream must be destroyed and its bytes zeroed.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(content, std::string(ARequest.size(), '\0')) << "the request stream was not wiped";
    auto* memory = dynamic_cast<TKVXMemoryRequestStream*>(result.get());
    EXPECT_TRUE(memory);
    const std::string out(memory->Content());
    // The caller wipes the result; this checks that WipeStream reaches the memory stream's buffer.
    WipeStream(*result);
    EXPECT_EQ(memory->Content(), std::string(out.size(), '\0')) << "the new stream was not wiped";
    return out;
  }

  TTempDir FDir;
  TKVXPtr<IKVXConnectInfos> FInfos = TKVXConnectInfosFactory::CreateConnectInfos();
  // "enc:" and the Base64 of the UTF-8 text "sésame".
  const std::string FEncoded = "enc:c8Opc2FtZQ==";
};

TEST_F(KVXNoPasswordInSoapTest, OnlyTheSecurityPasswordIsReplaced) {
  // The body holds the placeholder, a two-byte UTF-8 character and a CRLF, all of which have to
  // pass unchanged.
  const std::string body = "Please type " + P + " \xC3\xA9\r\n here";
  const std::string out = Replace(Envelope(PasswordElement(P), body));
  EXPECT_EQ(out, Envelope(PasswordElement(FEncoded), body));
  EXPECT_FALSE(FInfos->GetWalletPasswordEmpty());
}

TEST_F(KVXNoPasswordInSoapTest, AnythingElsePassesByteForByte) {
  TScopedLog log;
  const std::string cases[] = {
      Envelope(PasswordElement("jwt:eyJ0eXAi"), "no placeholder at all"),
      Envelope(PasswordElement("jwt:eyJ0eXAi"), "only in the body: " + P),
      Envelope(PasswordElement(P + P), "two in the password element"),
      Envelope(PasswordElement(P) + PasswordElement(P), "two password elements"),
      Envelope("<wsse:Password/>", P),
      "not xml " + P,
      Envelope(PasswordElement(P), "broken").substr(0, 300),
  };
  for (const auto& request : cases) EXPECT_EQ(Replace(request), request) << request;
  // Of these seven requests, only the two with two placeholders in the password part log a
  // warning.
  EXPECT_EQ(log->Warnings().size(), 2u) << "the two cases with more than one placeholder";
}

TEST_F(KVXNoPasswordInSoapTest, EncodedUserPassword) {
  EXPECT_EQ(GetEncodedUserPassword(), FEncoded);
  FInfos->SetPassword(TKVXSecureString::FromString("jwt:abc"));
  EXPECT_EQ(GetEncodedUserPassword(), "enc:and0OmFiYw==");
  // An empty password encodes as a bare prefix and sets the wallet-empty flag.
  FInfos->SetPassword({});
  EXPECT_EQ(GetEncodedUserPassword(), "enc:");
  EXPECT_TRUE(FInfos->GetWalletPasswordEmpty());

  SetConnectInfosSingleton(nullptr);
  TScopedLog log;
  // Without a singleton the encoded password is empty, the placeholder becomes empty content, and
  // an error is logged.
  EXPECT_EQ(GetEncodedUserPassword(), "");
  EXPECT_EQ(Replace(Envelope(PasswordElement(P), "x")), Envelope(PasswordElement(""), "x"));
  ASSERT_FALSE(log->Errors().empty());
  EXPECT_EQ(log->Errors()[0], "GetConnectInfosSingleton returns nil");
}

TEST_F(KVXNoPasswordInSoapTest, WipeStreamBlocksAndFailures) {
  std::string content(250, 'x');
  bool destroyed = false;
  TObservedStream stream(content, destroyed);
  stream.Seek(17, TKVXSeekOrigin::soBeginning);
  WipeStream(stream);
  // 250 bytes are zeroed in writes of 100, 100 and 50, and the earlier seek to 17 leaves no byte
  // unwiped.
  EXPECT_EQ(stream.Writes, (std::vector<int64_t>{100, 100, 50}));
  EXPECT_EQ(content, std::string(250, '\0'));

  std::string failing(250, 'x');
  TObservedStream broken(failing, destroyed);
  broken.FFailAfter = 1;
  EXPECT_NO_THROW(WipeStream(broken));
  // The first 100-byte write succeeds and the second throws; WipeStream absorbs the error, and the
  // last 150 bytes stay as they were.
  EXPECT_EQ(failing, std::string(100, '\0') + std::string(150, 'x'));

  std::string stuckContent(250, 'x');
  TObservedStream stuck(stuckContent, destroyed);
  stuck.FStuck = true;
  WipeStream(stuck);  // returns instead of looping
  // When a write returns zero, only that one attempt is made.
  EXPECT_EQ(stuck.Writes.size(), 1u);
}

}  // namespace
}  // namespace kvx
