/*
 * Derives keys and password hashes with scrypt. PBKDF2-SHA256 spreads the passphrase over p
 * blocks, ROMix mixes each block in place, and a second PBKDF2 pass over the mixed blocks yields
 * the key. HashPassword stores the factors, salt and key as "$s1$PPPPPP$salt$key". CheckPassword
 * parses that string, derives again with its factors and compares. Default factors come from
 * timing one hash, so each call without explicit factors runs that hash first.
 */
#include "config/credentials/SCrypt.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <fmt/printf.h>

#include "config/credentials/SCryptROMix.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {

namespace {

constexpr const char* Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for "=" and every character outside the alphabet.
int Base64Value(char c) {
  // Maps the standard alphabet to 0..63: 'A' is 0, 'a' is 26, '0' is 52.
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void Wipe(TKVXBytes& ABytes) {
  if (!ABytes.empty()) OPENSSL_cleanse(ABytes.data(), ABytes.size());
}

// -1 unknown, 0 no, 1 yes; the provider is OpenSSL's, linked in, so it is always there.
std::atomic<int> GCngOverride{-1};

std::string FormatHashString(int CostFactor, int BlockSizeFactor, int ParallelizationFactor,
                             const TKVXBytes& Salt, const TKVXBytes& DerivedBytes) {
  // Each factor must fit in one byte, because the three are packed into six hex digits.
  if (CostFactor < 1 || CostFactor > 255)
    throw EScryptException(EKVXException::CreateFmt("Invalid CostFactor %d", CostFactor));
  if (BlockSizeFactor < 1 || BlockSizeFactor > 255)
    throw EScryptException(EKVXException::CreateFmt("Invalid BlockSizeFactor %d", BlockSizeFactor));
  if (ParallelizationFactor < 1 || ParallelizationFactor > 255)
    throw EScryptException(
        EKVXException::CreateFmt("Invalid ParallelizationFactor %d", ParallelizationFactor));
  // Cost 14, block size 8 and parallelization 1 pack to 0x0E0801, printed as "0E0801", giving
  // "$s1$0E0801$<salt>$<key>".
  const unsigned params = (unsigned(CostFactor) << 16) | (unsigned(BlockSizeFactor) << 8) |
                          unsigned(ParallelizationFactor);
  return fmt::sprintf("$s1$%.6X$%s$%s", params, TScrypt::Base64Encode(Salt),
                      TScrypt::Base64Encode(DerivedBytes));
}

struct TParsedHash {
  int CostFactor = 0, BlockSizeFactor = 0, ParallelizationFactor = 0;
  TKVXBytes Salt, Key;
};

bool ParseHex(std::string_view AText, uint32_t& AValue) {
  // At most eight digits, so the value fits in 32 bits; "0E0801" gives 919553.
  if (AText.empty() || AText.size() > 8) return false;
  AValue = 0;
  for (char c : AText) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    AValue = (AValue << 4) | uint32_t(d);
  }
  return true;
}

bool TryParseHashString(std::string_view AText, TParsedHash& AResult) {
  if (AText.empty() || AText[0] != '$') return false;
  // The leading '$' makes parts[0] empty, so the id is parts[1]. "$s1$0E0801$salt$key" splits into
  // five parts, and any further parts are ignored.
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t p = AText.find('$', start);
    // For the last part p is npos, and substr with npos runs to the end.
    parts.push_back(AText.substr(start, p == std::string_view::npos ? p : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  if (parts.size() < 5) return false;
  const std::string_view id = parts[1];
  if (SameTextAscii(id, "s1") || SameTextAscii(id, "s0")) {
    uint32_t value;
    if (!ParseHex(parts[2], value)) return false;
    // Reverses the packing: 919553 gives 14, 8 and 1.
    AResult.CostFactor = int(value / 65536);
    AResult.BlockSizeFactor = int((value >> 8) & 255);
    AResult.ParallelizationFactor = int(value & 255);
    // A malformed Base64 salt or key throws EScryptException out of the parse instead of returning
    // false.
    AResult.Salt = TScrypt::Base64Decode(parts[3]);
    AResult.Key = TScrypt::Base64Decode(parts[4]);
    // An empty expected key would match the empty derivation of any passphrase.
    return !AResult.Key.empty();
  }
  // An id of "7" is rejected, which makes CheckPassword throw its parse error; any other id throws
  // an error that names it.
  if (id == "7") return false;
  throw EScryptException(
      EKVXException::CreateFmt("Unknown scrypt hash format \"%s\"", std::string(id)));
}

TKVXBytes DeriveScrypt(std::string_view Passphrase, const void* Salt, size_t SaltLength,
                       int CostFactor, int BlockSizeFactor, int ParallelizationFactor,
                       size_t DesiredBytes) {
  if (ParallelizationFactor < 1)
    throw EScryptException(
        EKVXException::CreateFmt("Invalid ParallelizationFactor %d", ParallelizationFactor));
  auto pbkdf2 = Supports<IPBKDF2Algorithm>(TScrypt::CreateObject("PBKDF2.SHA256"));
  // A negative block size counts as 0. r = 8 gives 1024-byte blocks, and with p = 1 the first
  // one-iteration PBKDF2 pass is asked for 1024 bytes.
  const size_t blockLength = 128 * size_t(std::max(BlockSizeFactor, 0));
  TKVXBytes b = pbkdf2->GetBytes(Passphrase, Salt, SaltLength, 1,
                                 size_t(ParallelizationFactor) * blockLength);
  try {
    for (int i = 0; i < ParallelizationFactor; ++i)
      ScryptROMix(b.data() + size_t(i) * blockLength, blockLength, CostFactor, BlockSizeFactor);
    // The mixed blocks serve as the salt of the final one-iteration pass, which gives
    // DesiredBytes.
    TKVXBytes result = pbkdf2->GetBytes(Passphrase, b.data(), b.size(), 1, DesiredBytes);
    // b holds material derived from the passphrase, so it is wiped on both paths.
    Wipe(b);
    return result;
  } catch (...) {
    Wipe(b);
    throw;
  }
}

}  // namespace

TKVXBytes TScrypt::GetBytes(std::string_view Passphrase, std::string_view Salt,
                            size_t DesiredBytes) {
  // Runs the benchmark hash on every call before deriving.
  const TScryptParameters p = GetDefaultParameters();
  return GetBytes(Passphrase, Salt, p.CostFactor, p.BlockSizeFactor, p.ParallelizationFactor,
                  DesiredBytes);
}

TKVXBytes TScrypt::GetBytes(std::string_view Passphrase, std::string_view Salt, int CostFactor,
                            int BlockSizeFactor, int ParallelizationFactor, size_t DesiredBytes) {
  return DeriveScrypt(Passphrase, Salt.data(), Salt.size(), CostFactor, BlockSizeFactor,
                      ParallelizationFactor, DesiredBytes);
}

TKVXBytes TScrypt::GetBytes(std::string_view Passphrase, const void* Salt, size_t SaltLength,
                            int CostFactor, int BlockSizeFactor, int ParallelizationFactor,
                            size_t DesiredBytes) {
  return DeriveScrypt(Passphrase, Salt, SaltLength, CostFactor, BlockSizeFactor,
                      ParallelizationFactor, DesiredBytes);
}

std::string TScrypt::HashPassword(std::string_view Passphrase) {
  const TScryptParameters p = GetDefaultParameters();
  return HashPassword(Passphrase, p.CostFactor, p.BlockSizeFactor, p.ParallelizationFactor);
}

std::string TScrypt::HashPassword(std::string_view Passphrase, int CostFactor, int BlockSizeFactor,
                                  int ParallelizationFactor) {
  // Draws 16 fresh random bytes per hash; a failing RAND_bytes throws instead of hashing with an
  // unfilled salt.
  TKVXBytes salt(16);
  if (RAND_bytes(salt.data(), int(salt.size())) != 1)
    throw EScryptException("Could not create a random salt");
  // The factors are range-checked in FormatHashString, after this derivation; a throw there still
  // wipes the key.
  TKVXBytes key = GetBytes(Passphrase, salt.data(), salt.size(), CostFactor, BlockSizeFactor,
                           ParallelizationFactor, 64);
  try {
    std::string result =
        FormatHashString(CostFactor, BlockSizeFactor, ParallelizationFactor, salt, key);
    Wipe(key);
    return result;
  } catch (...) {
    Wipe(key);
    throw;
  }
}

bool TScrypt::CheckPassword(std::string_view Passphrase, std::string_view ExpectedHashString,
                            bool& PasswordRehashNeeded) {
  TParsedHash parsed;
  // The parse returns false for a text not starting with '$', fewer than five parts, a bad hex
  // field, an empty key or the id "7". A partly filled key is wiped before the throw.
  if (!TryParseHashString(ExpectedHashString, parsed)) {
    Wipe(parsed.Key);
    throw EScryptException("Could not parse expected password hash");
  }
  const auto start = std::chrono::steady_clock::now();
  TKVXBytes actual;
  try {
    // The stored key's length sets the output length, so keys of any length can be checked.
    actual = GetBytes(Passphrase, parsed.Salt.data(), parsed.Salt.size(), parsed.CostFactor,
                      parsed.BlockSizeFactor, parsed.ParallelizationFactor, parsed.Key.size());
  } catch (...) {
    Wipe(parsed.Key);
    throw;
  }
  const double elapsedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Compares in constant time; the length check keeps CRYPTO_memcmp within both arrays.
  const bool result = actual.size() == parsed.Key.size() &&
                      CRYPTO_memcmp(actual.data(), parsed.Key.data(), actual.size()) == 0;
  // This flag is only ever set to true, so the caller must start it at false. It is set when a
  // match took under 250 ms.
  if (result && elapsedMs < 250) PasswordRehashNeeded = true;
  Wipe(actual);
  Wipe(parsed.Key);
  return result;
}

TKVXPtr<IKVXInterface> TScrypt::CreateObject(std::string_view ObjectName) {
  // Generic names resolve by one recursive call: to the ".Cng" name when CngAvailable, otherwise
  // to the ".Csp" or ".Native" name. All names are compared without regard to case.
  const bool cng = CngAvailable();
  auto is = [&](std::string_view name) { return SameTextAscii(ObjectName, name); };
  auto native = [&](std::string_view name) {
    // Matches exactly the name followed by NativeSuffix, without regard to case.
    return ObjectName.size() == name.size() + NativeSuffix.size() &&
           SameTextAscii(ObjectName.substr(0, name.size()), name) &&
           SameTextAscii(ObjectName.substr(name.size()), NativeSuffix);
  };
  auto make = [](auto p) { return TKVXPtr<IKVXInterface>(p.get()); };
  auto cspSha1 = [] { return MakeKVX<TCspHash>(TCspHash::CALG_SHA1, 64); };
  auto cspSha256 = [] { return MakeKVX<TCspHash>(TCspHash::CALG_SHA_256, 64); };

  if (is("SHA1")) return cng ? CreateObject("SHA1.Cng") : CreateObject("SHA1.Csp");
  if (is("SHA256")) return cng ? CreateObject("SHA256.Cng") : CreateObject("SHA256.Csp");
  if (is("HMAC.SHA1"))
    return cng ? CreateObject("HMAC.SHA1.Cng") : CreateObject("HMAC.SHA1.Native");
  if (is("HMAC.SHA256"))
    return cng ? CreateObject("HMAC.SHA256.Cng") : CreateObject("HMAC.SHA256.Native");
  if (is("PBKDF2.SHA1"))
    return cng ? CreateObject("PBKDF2.SHA1.Cng") : CreateObject("PBKDF2.SHA1.Native");
  if (is("PBKDF2.SHA256"))
    return cng ? CreateObject("PBKDF2.SHA256.Cng") : CreateObject("PBKDF2.SHA256.Native");

  if (native("SHA1")) return make(MakeKVX<TSHA1>());
  if (native("SHA256")) return make(MakeKVX<TSHA256>());
  if (native("HMAC.SHA1")) return make(MakeKVX<THmac>(MakeKVX<TSHA1>()));
  if (native("HMAC.SHA256")) return make(MakeKVX<THmac>(MakeKVX<TSHA256>()));
  if (native("PBKDF2.SHA1"))
    return make(MakeKVX<TRfc2898DeriveBytes>(MakeKVX<THmac>(MakeKVX<TSHA1>())));
  if (native("PBKDF2.SHA256"))
    return make(MakeKVX<TRfc2898DeriveBytes>(MakeKVX<THmac>(MakeKVX<TSHA256>())));

  if (is("SHA1.Csp")) return make(cspSha1());
  if (is("SHA256.Csp")) return make(cspSha256());
  if (is("SHA1.Cng")) return make(MakeKVX<TCngHash>("SHA1", false));
  if (is("SHA256.Cng")) return make(MakeKVX<TCngHash>("SHA256", false));
  // The lower-case "csp" still matches "HMAC.SHA1.Csp", since the comparison ignores case.
  if (is("HMAC.SHA1.csp")) return make(MakeKVX<THmac>(cspSha1()));
  if (is("HMAC.SHA256.csp")) return make(MakeKVX<THmac>(cspSha256()));
  if (is("HMAC.SHA1.Cng")) return make(MakeKVX<TCngHash>("SHA1", true));
  if (is("HMAC.SHA256.Cng")) return make(MakeKVX<TCngHash>("SHA256", true));
  if (is("PBKDF2.SHA1.Cng")) return make(MakeKVX<TBCryptDeriveKeyPBKDF2>("SHA1"));
  if (is("PBKDF2.SHA256.Cng")) return make(MakeKVX<TBCryptDeriveKeyPBKDF2>("SHA256"));

  throw EScryptException(
      EKVXException::CreateFmt("Unknown algorithm \"%s\" requested", std::string(ObjectName)));
}

int TScrypt::CostFactorForBenchmark(double AElapsedMs) {
  const int defaultCost = TScryptParameters{}.CostFactor;
  const int r = TScryptParameters{}.BlockSizeFactor;
  // The largest cost whose memory the derivation accepts; also ends the loop for a zero time.
  int maxCost = 1;
  while ((int64_t(1) << (maxCost + 1)) * r * 128 <= ScryptMaxMemoryBytes) ++maxCost;
  // Starts at 11, the cost of the benchmark run, and doubles the measured time per step: 40 ms
  // gives 80, 160 and 320, so c = 14. maxCost is the largest c whose 2^c·r·128 bytes fit
  // ScryptMaxMemoryBytes. The result never falls below the default cost.
  int c = 11;
  double t = AElapsedMs;
  while (t < 250 && c < maxCost) {
    t *= 2;
    ++c;
  }
  return std::max(c, defaultCost);
}

TScryptParameters TScrypt::GetDefaultParameters() {
  TScryptParameters result;
  const auto start = std::chrono::steady_clock::now();
  // The benchmark hash is discarded and only its time counts; cost 11 and r = 8 match the starting
  // point of CostFactorForBenchmark.
  HashPassword("Benchmark", 11, 8, 1);
  const double elapsedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const int c = CostFactorForBenchmark(elapsedMs);
  // The default cost is only ever raised, never lowered.
  if (c > result.CostFactor) {
    UtilsLogDebug(nullptr, "Increasing scrypt cost factor from default %d up to %d",
                  result.CostFactor, c);
    result.CostFactor = c;
  }
  return result;
}

std::string TScrypt::Base64Encode(const void* Data, size_t Length) {
  const auto* p = static_cast<const uint8_t*>(Data);
  std::string out;
  // Reserves four characters per started group of three bytes: 5 bytes reserve 8.
  out.reserve((Length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= Length; i += 3) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
    out += Base64Alphabet[(v >> 18) & 63];
    out += Base64Alphabet[(v >> 12) & 63];
    out += Base64Alphabet[(v >> 6) & 63];
    out += Base64Alphabet[v & 63];
  }
  // "Ma" (0x4D 0x61) leaves two bytes: 0x4D6100 gives "TWE" plus one "=". A single byte left gives
  // two characters and "==".
  if (Length - i == 1) {
    const uint32_t v = uint32_t(p[i]) << 16;
    out += Base64Alphabet[(v >> 18) & 63];
    out += Base64Alphabet[(v >> 12) & 63];
    out += "==";
  } else if (Length - i == 2) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
    out += Base64Alphabet[(v >> 18) & 63];
    out += Base64Alphabet[(v >> 12) & 63];
    out += Base64Alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

TKVXBytes TScrypt::Base64Decode(std::string_view Text) {
  // The line end of a stored line is no data.
  while (!Text.empty() && (Text.back() == '\r' || Text.back() == '\n')) Text.remove_suffix(1);
  TKVXBytes out;
  out.reserve(Text.size() / 4 * 3 + 3);
  auto fail = [&out] {
    Wipe(out);
    throw EScryptException("Invalid base64 hash string");
  };
  auto at = [&](size_t k) { return k < Text.size() ? Base64Value(Text[k]) : -1; };
  // Past the end, or fill ("=") in the last group; anything else that is not of the alphabet is
  // bad input.
  auto endsHere = [&](size_t k) {
    // k - k % 4 is the start of k's group; at most four characters from there marks the last
    // group, so '=' counts as fill only there.
    return k >= Text.size() || (Text[k] == '=' && Text.size() - (k - k % 4) <= 4);
  };
  for (size_t i = 0; i < Text.size(); i += 4) {
    const int a = at(i), b = at(i + 1), c = at(i + 2), d = at(i + 3);
    // The first two characters of a group are always needed for its first byte.
    if (a < 0 || b < 0) fail();
    out.push_back(uint8_t((a << 2) | (b >> 4)));
    // "TWE=" decodes at i = 0 to 0x4D and 0x61. Then d is the '=' in the last group and the loop
    // ends; "TWE" without fill is accepted the same way.
    if (c < 0) {
      if (!endsHere(i + 2) || !endsHere(i + 3)) fail();
      break;
    }
    out.push_back(uint8_t((b << 4) | (c >> 2)));
    if (d < 0) {
      if (!endsHere(i + 3)) fail();
      break;
    }
    out.push_back(uint8_t((c << 6) | d));
  }
  return out;
}

// An unknown state (-1) counts as available; only an override of false turns it off.
bool TScrypt::CngAvailable() { return GCngOverride.load(std::memory_order_relaxed) != 0; }

void TScrypt::OverrideCngAvailable(std::optional<bool> AValue) {
  // An empty optional puts the state back to unknown.
  GCngOverride.store(AValue ? int(*AValue) : -1, std::memory_order_relaxed);
}

TKVXBytes AnsiStringToBytes(std::string_view AValue) {
  return TKVXBytes(AValue.begin(), AValue.end());
}

std::string RawToAnsiString(std::string_view AValue) { return std::string(AValue); }

std::string RawToUTF8String(std::string_view AValue) { return std::string(AValue); }

// Passes the bytes as they are to Utf16ToUtf8.
std::string BytesToUnicodeString(const TKVXBytes& AValue) {
  return Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(AValue.data()), AValue.size()),
                     true);
}

}  // namespace kvx
