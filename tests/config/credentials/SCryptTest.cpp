/*
 * Checks the scrypt key derivation and the objects around it through TScrypt. Derived bytes are
 * compared with fixed expected values and with OpenSSL's EVP_PBE_scrypt, and each parameter check
 * is compared with its exact exception message. TScrypt::CreateObject is probed by name for
 * PBKDF2, hash and HMAC objects on each provider suffix, including the fallback types it returns
 * once OverrideCngAvailable(false) is set. The password hash string is formatted, checked and
 * parsed, and the Base64 edge cases, the benchmark cost choice and the byte/string conversions are
 * pinned down. Hex, Str and ErrorOf turn results and thrown EScryptException messages into strings
 * for comparison.
 */
#include "config/credentials/SCrypt.h"

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include "config/credentials/SCryptROMix.h"

namespace kvx {
namespace {

// Renders each byte as two lower-case hex digits, high nibble first, so 0xAB becomes "ab" and an
// empty buffer gives an empty string; every expected digest below is written in this form.
std::string Hex(const TKVXBytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Copies the bytes into a std::string unchanged, embedded zero bytes included, so decoded Base64
// can be compared with plain text.
std::string Str(const TKVXBytes& b) { return std::string(b.begin(), b.end()); }

// Runs f and returns the message of an EScryptException it throws. When f returns normally, the
// sentinel "<no exception>" makes any comparison with an expected message fail visibly. Exceptions
// of other types are not caught and fail the test.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const EScryptException& e) {
    return e.what();
  }
  return "<no exception>";
}

TEST(SCryptTest, Rfc7914Vectors) {
  // The cost argument is the exponent of N: 4 here means N = 16, and 10 in the next case means N =
  // 1024, matching the 1 << cost passed to OpenSSL below. An empty password and salt are accepted.
  EXPECT_EQ(Hex(TScrypt::GetBytes("", "", 4, 1, 1, 64)),
            "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
            "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906");
  EXPECT_EQ(Hex(TScrypt::GetBytes("password", "NaCl", 10, 8, 16, 64)),
            "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
            "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640");
}

TEST(SCryptTest, MatchesOpenSslOnRandomInputs) {
  // A fixed seed makes the 24 random rounds the same on every run, so a mismatch can be reproduced
  // from the logged parameters.
  std::mt19937 rng(7914);
  auto bytes = [&](size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = char(rng());
    return s;
  };
  for (int round = 0; round < 24; ++round) {
    // Lengths run from 0 to 39, so empty passwords and salts occur, and the random bytes can
    // include zero bytes. The two declarators are evaluated in order, password first.
    const std::string pass = bytes(rng() % 40), salt = bytes(rng() % 40);
    const int r = 1 + int(rng() % 4), p = 1 + int(rng() % 3);
    // Cost 1..9 keeps N between 2 and 512, and with r at most 4 the ROMix buffer is at most
    // 128·4·512 = 262144 bytes, small for the OpenSSL default limit chosen by maxmem 0.
    const int cost = 1 + int(rng() % 9);
    const size_t len = 1 + rng() % 100;
    TKVXBytes expected(len);
    // EVP_PBE_scrypt returns 1 on success; the ASSERT stops the round rather than comparing
    // against an unfilled expected buffer.
    ASSERT_EQ(
        EVP_PBE_scrypt(pass.data(), pass.size(), reinterpret_cast<const uint8_t*>(salt.data()),
                       salt.size(), uint64_t(1) << cost, uint64_t(r), uint64_t(p), 0,
                       expected.data(), len),
        1);
    EXPECT_EQ(Hex(TScrypt::GetBytes(pass, salt, cost, r, p, len)), Hex(expected))
        << "cost " << cost << " r " << r << " p " << p << " len " << len;
  }
}

TEST(SCryptTest, ParameterErrors) {
  // Each call is chosen to trip one check; cost 0 fails the positive-cost check first.
  EXPECT_EQ(ErrorOf([] { TScrypt::GetBytes("a", "b", 0, 8, 1, 16); }),
            "CostFactor 0 must be greater than zero");
  // With r = 8 the cost must stay below 16r = 128, so 128 itself is refused.
  EXPECT_EQ(ErrorOf([] { TScrypt::GetBytes("a", "b", 128, 8, 1, 16); }),
            "CostFactor 128 must be less than 16r (128)");
  // Cost 21 passes the 16r check, but N = 2^21 = 2097152 and 128·r·N = 128·8·2097152 = 2147483648
  // bytes, which the memory check refuses.
  EXPECT_EQ(
      ErrorOf([] { TScrypt::GetBytes("a", "b", 21, 8, 1, 16); }),
      "Parameters N (2097152) and r (8) use exceed available memory usage (2147483648 bytes)");
  // Cost 100 is below 128 and so reaches the memory check. 2^100 does not fit in 64 bits, and the
  // expected message shows both N and the byte total as the largest signed 64-bit value.
  EXPECT_EQ(ErrorOf([] { TScrypt::GetBytes("a", "b", 100, 8, 1, 16); }),
            "Parameters N (9223372036854775807) and r (8) use exceed available memory usage "
            "(9223372036854775807 bytes)");
  EXPECT_EQ(ErrorOf([] {
              // ROMix is called directly with a 100-byte block, which is not a multiple of 128.
              uint8_t block[100] = {};
              ScryptROMix(block, sizeof block, 4, 1);
            }),
            "ROMix input is not multiple of 128-bytes");
  // p = 0 is refused with its own message once cost 4 and r 8 have passed their checks.
  EXPECT_EQ(ErrorOf([] { TScrypt::GetBytes("a", "b", 4, 8, 0, 16); }),
            "Invalid ParallelizationFactor 0");
}

// One PBKDF2 vector: the hash name, the inputs, the iteration count, the output length in bytes
// and the expected output in hex.
struct TPbkdf2Case {
  const char* Hash;
  std::string Password, Salt;
  uint32_t Iterations;
  size_t Length;
  const char* Expected;
};

TEST(SCryptTest, Pbkdf2PublishedVectorsOnBothProviders) {
  const TPbkdf2Case cases[] = {
      {"SHA256", "passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"SHA256", "Password", "NaCl", 80000, 64,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
      {"SHA1", "password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"SHA1", "password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"SHA1", "password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"SHA1", "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {"SHA1", std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  // Every case runs on both the .Cng and .Native providers and must give the same bytes. The salt
  // goes in as pointer and size, so the zero bytes kept by the length-given strings of the last
  // case reach the KDF.
  for (const auto& c : cases)
    for (const char* provider : {".Cng", ".Native"}) {
      const std::string name = std::string("PBKDF2.") + c.Hash + provider;
      // The object is built from the name "PBKDF2.<hash>.<provider>"; the ASSERT_TRUE on the next
      // line stops the test before a null kdf is used.
      auto kdf = Supports<IPBKDF2Algorithm>(TScrypt::CreateObject(name));
      ASSERT_TRUE(kdf) << name;
      EXPECT_EQ(
          Hex(kdf->GetBytes(c.Password, c.Salt.data(), c.Salt.size(), c.Iterations, c.Length)),
          c.Expected)
          << name << " " << c.Iterations;
    }
}

TEST(SCryptTest, HashesAndHmacsAgreeAcrossProviders) {
  // The bare name and the three provider suffixes must agree on digest size 20, block size 64 and
  // the digest itself.
  for (const char* name : {"SHA1", "SHA1.Csp", "SHA1.Cng", "SHA1.Native"}) {
    auto h = Supports<IHashAlgorithm>(TScrypt::CreateObject(name));
    ASSERT_TRUE(h) << name;
    EXPECT_EQ(h->GetDigestSize(), 20);
    EXPECT_EQ(h->GetBlockSize(), 64);
    // Feeding "ab" and then "c" must give the same digest as "abc" in one call, so HashData
    // appends to the running hash.
    h->HashData("ab", 2);
    h->HashData("c", 1);
    EXPECT_EQ(Hex(h->Finalize()), "a9993e364706816aba3e25717850c26c9cd0d89d") << name;
    h->HashData("abc", 3);  // Finalize started a new hash
    EXPECT_EQ(Hex(h->Finalize()), "a9993e364706816aba3e25717850c26c9cd0d89d") << name;
  }
  // The lower-case "sha256" resolves like the mixed-case names, as does "HMAC.SHA256.csp" below,
  // so name lookup ignores case.
  for (const char* name : {"sha256", "SHA256.Csp", "SHA256.Cng", "SHA256.Native"}) {
    auto h = Supports<IHashAlgorithm>(TScrypt::CreateObject(name));
    ASSERT_TRUE(h) << name;
    h->HashData("abc", 3);
    EXPECT_EQ(Hex(h->Finalize()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")
        << name;
  }
  const std::string data = "what do ya want for nothing?";
  for (const char* name :
       {"HMAC.SHA256", "HMAC.SHA256.csp", "HMAC.SHA256.Cng", "HMAC.SHA256.Native"}) {
    auto h = Supports<IHmacAlgorithm>(TScrypt::CreateObject(name));
    ASSERT_TRUE(h) << name;
    // On an HMAC object, HashData takes the key and the message together and returns the MAC.
    EXPECT_EQ(Hex(h->HashData("Jefe", 4, data.data(), data.size())),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843")
        << name;
  }
  // Keys shorter than, equal to and longer than the block: ours against OpenSSL's HMAC.
  for (const char* hash : {"SHA1", "SHA256"})
    for (size_t keyLen : {0u, 1u, 63u, 64u, 65u, 200u}) {
      // The fill byte changes with the length (for 200 it wraps past 0xFF), so each length is a
      // different key rather than a prefix of a longer one; length 0 gives an empty key.
      const std::string key(keyLen, char(0xAA + keyLen));
      auto ours =
          Supports<IHmacAlgorithm>(TScrypt::CreateObject(std::string("HMAC.") + hash + ".Native"));
      // The .Cng object is the reference the .Native one is compared with.
      auto theirs =
          Supports<IHmacAlgorithm>(TScrypt::CreateObject(std::string("HMAC.") + hash + ".Cng"));
      EXPECT_EQ(Hex(ours->HashData(key.data(), key.size(), data.data(), data.size())),
                Hex(theirs->HashData(key.data(), key.size(), data.data(), data.size())))
          << hash << " key " << keyLen;
    }
}

TEST(SCryptTest, FactoryNamesAndFallbacks) {
  // An unknown name throws, and the message quotes that name.
  EXPECT_EQ(ErrorOf([] { TScrypt::CreateObject("MD5"); }), "Unknown algorithm \"MD5\" requested");
  // With the default availability, a name without a provider suffix, even in lower case, gives the
  // Cng-backed type.
  EXPECT_TRUE(Supports<TBCryptDeriveKeyPBKDF2>(TScrypt::CreateObject("pbkdf2.sha256")));
  EXPECT_TRUE(Supports<TCngHash>(TScrypt::CreateObject("SHA1")));

  // The override is process-wide state. Plain names now give the built-in or Csp types, and an
  // explicit .Cng name throws.
  TScrypt::OverrideCngAvailable(false);
  EXPECT_TRUE(Supports<TRfc2898DeriveBytes>(TScrypt::CreateObject("PBKDF2.SHA256")));
  EXPECT_TRUE(Supports<TCspHash>(TScrypt::CreateObject("SHA1")));
  EXPECT_TRUE(Supports<THmac>(TScrypt::CreateObject("HMAC.SHA1")));
  EXPECT_EQ(ErrorOf([] { TScrypt::CreateObject("SHA1.Cng"); }),
            "BCrypt not available. Requires Windows Vista or greater");
  // scrypt itself keeps working over the built-in PBKDF2.
  EXPECT_EQ(Hex(TScrypt::GetBytes("", "", 4, 1, 1, 8)), "77d6576238657b20");
  // std::nullopt drops the override, so later tests see the real availability again. The 8 bytes
  // checked just above are the first 8 of the 64-byte vector in the first test.
  TScrypt::OverrideCngAvailable(std::nullopt);

  // An HMAC object of the Cng provider also answers to IHashAlgorithm, but plain HashData on it
  // throws rather than hashing without a key.
  auto hmacMode = Supports<IHashAlgorithm>(TScrypt::CreateObject("HMAC.SHA1.Cng"));
  ASSERT_TRUE(hmacMode);
  EXPECT_EQ(ErrorOf([&] { hmacMode->HashData("x", 1); }), "Cng hash object is in HMAC mode");
}

TEST(SCryptTest, HashStringRoundTrip) {
  // The string holds "$s1$", then cost, r and p as two hex digits each (4, 8, 1 → 040801), then
  // the Base64 salt and the Base64 key separated by '$'.
  const std::string hash = TScrypt::HashPassword("correct horse", 4, 8, 1);
  EXPECT_EQ(hash.rfind("$s1$040801$", 0), 0u) << hash;
  // 16 salt bytes and 64 key bytes in Base64.
  EXPECT_EQ(hash.size(), std::string("$s1$040801$").size() + 24 + 1 + 88);
  EXPECT_NE(TScrypt::HashPassword("correct horse", 4, 8, 1), hash) << "fresh salt each time";

  bool rehash = false;
  EXPECT_TRUE(TScrypt::CheckPassword("correct horse", hash, rehash));
  EXPECT_TRUE(rehash) << "a cost-4 hash is far below 250 ms";
  // Reset, so the false expected after a wrong password is this call's result and not the previous
  // true.
  rehash = false;
  EXPECT_FALSE(TScrypt::CheckPassword("correct horsE", hash, rehash));
  // A wrong password gives false and leaves rehash false.
  EXPECT_FALSE(rehash);

  // "s0" with a short lower-case parameter text parses the same way.
  const std::string rest = hash.substr(std::string("$s1$040801").size());
  // rest starts with the '$' before the salt. "$S0$40801" pairs an upper-case tag with five
  // parameter digits, which still give cost 4, r 8 and p 1.
  EXPECT_TRUE(TScrypt::CheckPassword("correct horse", "$S0$40801" + rest, rehash));
  EXPECT_EQ(hash.substr(0, 11), "$s1$040801$");
}

TEST(SCryptTest, HashStringFormatAndParseErrors) {
  // r and p each get two hex digits in the string, so 256 cannot be written and is refused before
  // any hashing.
  EXPECT_EQ(ErrorOf([] { TScrypt::HashPassword("x", 1, 256, 1); }), "Invalid BlockSizeFactor 256");
  EXPECT_EQ(ErrorOf([] { TScrypt::HashPassword("x", 1, 1, 256); }),
            "Invalid ParallelizationFactor 256");
  bool rehash = false;
  // Each malformed string is listed with the message CheckPassword must throw for it: a foreign
  // prefix, an unknown tag, a missing '$' or field, non-hex parameters, an empty key, zero cost
  // and a one-character Base64 key.
  const struct {
    const char* Hash;
    const char* Error;
  } cases[] = {
      {"$7$C6..../....SodiumChloride$kBGj9fHznVYFQMEn/qDCfrDevf9YDtcDdKvEqHJLV8D",
       "Could not parse expected password hash"},
      {"$s2$0E0801$AAAA$AAAA", "Unknown scrypt hash format \"s2\""},
      {"s1$0E0801$AAAA$AAAA", "Could not parse expected password hash"},
      {"$s1$0E0801$AAAA", "Could not parse expected password hash"},
      {"$s1$0Z0801$AAAA$AAAA", "Could not parse expected password hash"},
      // An empty key would accept every passphrase.
      {"$s1$040801$AAAA$", "Could not parse expected password hash"},
      {"$s1$000801$AAAA$AAAA", "CostFactor 0 must be greater than zero"},
      {"$s1$040801$AAAA$A", "Invalid base64 hash string"},
  };
  // ErrorOf catches only EScryptException, so each case must throw exactly that type.
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf([&] { TScrypt::CheckPassword("x", c.Hash, rehash); }), c.Error) << c.Hash;
}

TEST(SCryptTest, Base64Quirks) {
  const struct {
    const char* Plain;
    const char* Encoded;
  } encode[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& c : encode) {
    // Encoding pads to whole four-character groups with '=', and "//79" shows '/' from the
    // standard alphabet. Each result must also decode back to its plain text.
    EXPECT_EQ(TScrypt::Base64Encode(c.Plain, std::strlen(c.Plain)), c.Encoded);
    EXPECT_EQ(Str(TScrypt::Base64Decode(c.Encoded)), c.Plain);
  }
  // Forms that were valid stay readable: a short last group, with or without its fill, and the
  // line end of a stored line.
  const struct {
    const char* Encoded;
    const char* Decoded;
  } accepted[] = {
      {"Zg", "f"},             // two characters: one byte
      {"Zm8", "fo"},           // three: two
      {"Zg=", "f"},            // fill cut short
      {"Zm9vZg\r\n", "foof"},  // the line end after the text
  };
  // These forms decode even though strict Base64 would refuse them.
  for (const auto& c : accepted)
    EXPECT_EQ(Str(TScrypt::Base64Decode(c.Encoded)), c.Decoded) << c.Encoded;
  // A character outside the alphabet, or fill before the end, is bad input: no byte of it counts.
  for (const char* bad : {"QU!D", "Zm=vZm9v", "Zg==Zm9v", "Zm.v", "Zm9v\nZm9v", "Zm9vY", "Z",
                          "=AAA", "A=AA", "*AAA", "Zg=x", "Zm9v Zg=="})
    EXPECT_EQ(ErrorOf([&] { TScrypt::Base64Decode(bad); }), "Invalid base64 hash string") << bad;
}

TEST(SCryptTest, BenchmarkCostChoice) {
  // The argument is a measured time and the result a cost exponent. 14 is the smallest result,
  // returned for both 300 and 100.
  EXPECT_EQ(TScrypt::CostFactorForBenchmark(300), 14);
  EXPECT_EQ(TScrypt::CostFactorForBenchmark(100), 14);
  EXPECT_EQ(TScrypt::CostFactorForBenchmark(10), 16);  // 10 -> 320 after five doublings
  // A time of 1 needs eight doublings to reach 256, three more than the five needed for 10, and
  // the result is three steps higher: 19 against 16.
  EXPECT_EQ(TScrypt::CostFactorForBenchmark(1), 19);
  // A timer that saw nothing stops at the largest cost the memory check accepts.
  EXPECT_EQ(TScrypt::CostFactorForBenchmark(0), 20);
  // The default parameters use at least cost 14, with r = 8 and p = 1.
  const TScryptParameters p = TScrypt::GetDefaultParameters();
  EXPECT_GE(p.CostFactor, 14);
  EXPECT_EQ(p.BlockSizeFactor, 8);
  EXPECT_EQ(p.ParallelizationFactor, 1);
}

TEST(SCryptTest, ByteAndStringConversions) {
  // The raw conversions keep embedded zero bytes and non-UTF-8 bytes such as 0xE9 unchanged.
  EXPECT_EQ(AnsiStringToBytes(std::string("a\0b", 3)), (TKVXBytes{'a', 0, 'b'}));
  EXPECT_EQ(RawToAnsiString("\xe9t\xe9"), "\xe9t\xe9");
  EXPECT_EQ(RawToUTF8String("x"), "x");
  // "A", "é", U+1F600 as a surrogate pair, then an odd last byte that is dropped.
  EXPECT_EQ(BytesToUnicodeString({'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 'z'}),
            "A\xC3\xA9\xF0\x9F\x98\x80");
  // A lone first half of a surrogate pair with nothing after it becomes the three-byte UTF-8
  // replacement character instead of being dropped.
  EXPECT_EQ(BytesToUnicodeString({0x00, 0xD8}), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kvx
