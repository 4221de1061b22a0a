/*
 * Checks signature verification of data against a list of concatenated signatures made with a test
 * signing key. Verification succeeds when the matching signature is in the list, even as the last
 * of 111. It fails on changed data, on a list with no match, on an empty list, and on a wrong,
 * malformed, empty or oversized key. A list whose length is not a whole number of signatures
 * raises a stream read error, and stream inputs are read from their start whatever their position.
 */
#include "config/credentials/KVXDigestVerifyImpl.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "KVXTestLogCapture.h"
#include "KVXTestSigning.h"
#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {
namespace {

using test::TestSigningKey;

// Three reads of the data and a part of a fourth.
std::string SignedData() {
  std::string data;
  // Appends numbered lines until the data is 100 bytes past three buffer lengths, so reading takes
  // several passes.
  for (int i = 0; data.size() < 3 * TKVXDigestVerify::BufferSize + 100; ++i)
    data += "package byte block " + std::to_string(i) + "\n";
  return data;
}

// 110 valid signatures of other data, then AValid: a list of 111.
std::string ListEndingWith(const std::string& AValid) {
  std::string list;
  for (int i = 0; i < 110; ++i)
    list += TestSigningKey().Sign("another package " + std::to_string(i));
  return list + AValid;
}

TEST(KVXDigestVerifyTest, SignatureListTable) {
  const std::string data = SignedData();
  const std::string valid = TestSigningKey().Sign(data);
  const std::string list = ListEndingWith(valid);
  std::string changed = data;
  // Flips the lowest bit of a single byte.
  changed[5000] ^= 0x01;
  const test::TKVXTestSigningKey otherKey;
  const std::string pem = TestSigningKey().PublicPem();

  const struct {
    const char* Name;
    std::string Key, Data, Signatures;
    bool Verified;
  } cases[] = {
      {"the valid signature last of 111", pem, data, list, true},
      {"the valid signature alone", pem, data, valid, true},
      {"empty data with its signature", pem, "", TestSigningKey().Sign(""), true},
      {"one data byte changed", pem, changed, list, false},
      {"only signatures of other data", pem, data, list.substr(0, list.size() - valid.size()),
       false},
      {"an empty list", pem, data, "", false},
      {"the key of another pair", otherKey.PublicPem(), data, list, false},
      {"a key that is no PEM public key", "not a key at all", data, list, false},
      {"an empty key", "", data, list, false},
      {"a key above 4096 bytes", pem + std::string(4097 - pem.size(), '\n'), data, list, false},
  };
  for (const auto& c : cases) {
    // A fresh capture per case, so the size line checked below comes from this case.
    test::TLogCapture log;
    EXPECT_EQ(MakeKVX<TKVXDigestVerify>()->Verify(c.Key, c.Data, c.Signatures), c.Verified)
        << c.Name;
    if (c.Verified) {
      EXPECT_TRUE(log.Log->Contains("D TKVXDigestVerify.Verify(): Public key size = 256 bytes"))
          << c.Name;
    }
  }
}

TEST(KVXDigestVerifyTest, ARejectedKeyLogsTheLibrarysErrors) {
  test::TLogCapture log;
  EXPECT_FALSE(MakeKVX<TKVXDigestVerify>()->Verify("not a key at all", "data", ""));
  // The library's error queue ends up in the debug log.
  EXPECT_TRUE(log.Log->Contains("D OpenSSL: error:")) << ::testing::PrintToString(log.Lines());
}

TEST(KVXDigestVerifyTest, AListOfAnotherLengthRaisesWithBothSizes) {
  const std::string data = SignedData();
  try {
    MakeKVX<TKVXDigestVerify>()->Verify(TestSigningKey().PublicPem(), data,
                                        TestSigningKey().Sign(data) + std::string(44, 'x'));
    ADD_FAILURE() << "no exception";
  } catch (const EKVXStreamReadError& e) {
    EXPECT_NE(std::string(e.what()).find("300 bytes"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("256-byte"), std::string::npos) << e.what();
  }
}

TEST(KVXDigestVerifyTest, StreamsAreReadFromTheirStartWhateverTheirPosition) {
  const std::string data = SignedData();
  std::istringstream key(TestSigningKey().PublicPem()), stream(data),
      signatures(ListEndingWith(TestSigningKey().Sign(data)));
  for (std::istream* s : {static_cast<std::istream*>(&key), static_cast<std::istream*>(&stream),
                          static_cast<std::istream*>(&signatures)})
    s->seekg(0, std::ios_base::end);
  EXPECT_TRUE(MakeKVX<TKVXDigestVerify>()->Verify(key, stream, signatures));
  // Read once, they verify again.
  EXPECT_TRUE(MakeKVX<TKVXDigestVerify>()->Verify(key, stream, signatures));
}

}  // namespace
}  // namespace kvx
