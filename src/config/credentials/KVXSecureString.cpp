/*
 * Implements the secure string as an immutable, shared buffer. Each builder (FromBytes, AddLeft,
 * Trim, Substring, SetLength) assembles a fresh array and hands it to Own. The buffer's destructor
 * cleanses it when its last shared_ptr holder goes. Empty results carry no buffer at all, so
 * Data() is nullptr for them. Plain strings and byte arrays that pass through are cleansed or
 * wiped before they are dropped.
 */
#include "config/credentials/KVXSecureString.h"

#include <atomic>
#include <cstring>

#include <openssl/crypto.h>

#include "config/credentials/SCrypt.h"

namespace kvx {

namespace {

// Every byte up to 0x20 counts: space and the ASCII control characters. UTF-8 bytes are never
// trimmed.
bool IsTrimmed(uint8_t c) { return c <= ' '; }

uint8_t LowerAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c; }

// Byte offset of code point AIndex (the end when the text is shorter).
size_t CodePointOffset(std::string_view AText, size_t AIndex) {
  size_t pos = 0;
  // Counts lead bytes and skips continuation bytes (10xxxxxx): in "aéb", index 2 gives offset 3,
  // since "é" takes two bytes.
  for (size_t n = 0; pos < AText.size() && n < AIndex; ++n) {
    ++pos;
    while (pos < AText.size() && (uint8_t(AText[pos]) & 0xC0) == 0x80) ++pos;
  }
  return pos;
}

// Loaded with relaxed order on each wipe; null means there is no observer.
std::atomic<TKVXSecureString::TWipeObserver> GWipeObserver{nullptr};

}  // namespace

TKVXSecureBytes::~TKVXSecureBytes() {
  if (Bytes.empty()) return;
  OPENSSL_cleanse(Bytes.data(), Bytes.size());
  // The observer sees the bytes after cleansing, so tests can check that they are zero.
  if (auto observer = GWipeObserver.load(std::memory_order_relaxed))
    observer(Bytes.data(), Bytes.size());
}

void TKVXSecureString::SetWipeObserverForTests(TWipeObserver AObserver) {
  GWipeObserver.store(AObserver);
}

void WipeBytes(void* AData, size_t ALength) {
  if (AData && ALength) OPENSSL_cleanse(AData, ALength);
}

void WipeBytes(TKVXBytes& ABytes) { WipeBytes(ABytes.data(), ABytes.size()); }

void TKVXSecureString::Wipe(std::string& AText) {
  const size_t length = AText.size();
  // Whatever an earlier, longer value left behind the end goes as well.
  AText.resize(AText.capacity());
  OPENSSL_cleanse(AText.data(), AText.size());
  AText.resize(length);
  std::memset(AText.data(), '$', length);
}

TKVXSecureString TKVXSecureString::Own(TKVXBytes&& ABytes) {
  // An empty value never owns a buffer, so View and Data need no check beyond the null pointer.
  if (ABytes.empty()) return {};
  return TKVXSecureString(std::make_shared<const TKVXSecureBytes>(std::move(ABytes)));
}

TKVXSecureString TKVXSecureString::FromBytes(const void* AData, size_t ALength) {
  if (ALength == 0) return {};
  const auto* p = static_cast<const uint8_t*>(AData);
  return Own(TKVXBytes(p, p + ALength));
}

TKVXSecureString TKVXSecureString::FromString(std::string_view AText) {
  return FromBytes(AText.data(), AText.size());
}

TKVXSecureString TKVXSecureString::FromString(std::string&& AText) {
  TKVXSecureString result = FromBytes(AText.data(), AText.size());
  Wipe(AText);
  return result;
}

std::string TKVXSecureString::ToString() const { return std::string(View()); }

TKVXSecureString TKVXSecureString::FromBytes(TKVXBytes&& ABytes) {
  TKVXBytes taken = std::move(ABytes);
  WipeBytes(ABytes);  // a moved-from array normally holds nothing; if it does, it goes too
  ABytes.clear();
  return Own(std::move(taken));
}

TKVXSecureString TKVXSecureString::FromBytes(const TKVXBytes& ABytes) {
  return FromBytes(ABytes.data(), ABytes.size());
}

// Returns a plain copy that this class does not wipe; callers wipe it themselves, as
// DecodePassword does.
TKVXBytes TKVXSecureString::ToBytes() const { return FBuffer ? FBuffer->Bytes : TKVXBytes{}; }

const uint8_t* TKVXSecureString::Data() const {
  return FBuffer && !FBuffer->Bytes.empty() ? FBuffer->Bytes.data() : nullptr;
}

std::string_view TKVXSecureString::View() const {
  if (!FBuffer) return {};
  return std::string_view(reinterpret_cast<const char*>(FBuffer->Bytes.data()),
                          FBuffer->Bytes.size());
}

void TKVXSecureString::SetLength(size_t ALength) {
  TKVXBytes bytes(ALength, 0);
  // Always builds a new buffer, so other holders keep the old text. "abcd" cut to 2 gives "ab";
  // grown to 6 it gives "abcd" and two zero bytes.
  if (const size_t keep = std::min(ALength, Length())) std::memcpy(bytes.data(), Data(), keep);
  *this = Own(std::move(bytes));
}

bool TKVXSecureString::Equal(std::string_view AText) const {
  const std::string_view mine = View();
  // Different lengths return false without a byte compare. Equal lengths are compared in constant
  // time, and the empty case avoids passing a null pointer.
  return mine.size() == AText.size() &&
         (mine.empty() || CRYPTO_memcmp(mine.data(), AText.data(), mine.size()) == 0);
}

bool TKVXSecureString::StartsWith(std::string_view APrefix, bool AIgnoreCase) const {
  const std::string_view mine = View();
  if (mine.size() < APrefix.size()) return false;
  for (size_t i = 0; i < APrefix.size(); ++i) {
    const uint8_t a = uint8_t(mine[i]), b = uint8_t(APrefix[i]);
    // Case folding covers ASCII letters only.
    if (AIgnoreCase ? LowerAscii(a) != LowerAscii(b) : a != b) return false;
  }
  return true;
}

TKVXSecureString TKVXSecureString::AddLeft(std::string_view AText,
                                           const TKVXSecureString& ASecure) {
  const std::string_view s = ASecure.View();
  TKVXBytes bytes;
  bytes.reserve(AText.size() + s.size());
  bytes.insert(bytes.end(), AText.begin(), AText.end());
  bytes.insert(bytes.end(), s.begin(), s.end());
  return Own(std::move(bytes));
}

TKVXSecureString TKVXSecureString::AddRight(const TKVXSecureString& ASecure,
                                            std::string_view AText) {
  const std::string_view s = ASecure.View();
  TKVXBytes bytes;
  bytes.reserve(AText.size() + s.size());
  bytes.insert(bytes.end(), s.begin(), s.end());
  bytes.insert(bytes.end(), AText.begin(), AText.end());
  return Own(std::move(bytes));
}

TKVXSecureString TKVXSecureString::Trim() const {
  const std::string_view s = View();
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(uint8_t(s[b]))) ++b;
  while (e > b && IsTrimmed(uint8_t(s[e - 1]))) --e;
  // "\t ab\n" gives "ab"; an all-blank text gives an empty value.
  return FromString(s.substr(b, e - b));
}

TKVXSecureString TKVXSecureString::Substring(int AStart, int ACount) const {
  const std::string_view s = View();
  if (AStart < 0) AStart = 0;
  const size_t from = CodePointOffset(s, size_t(AStart));
  // Start 1 and count 1 on "aéb": from is 1 and to is 1 plus 2, giving "é". A start past the end
  // gives an empty value.
  const size_t to = ACount < 0 ? s.size() : from + CodePointOffset(s.substr(from), size_t(ACount));
  return FromString(s.substr(from, to - from));
}

TKVXSecureString TKVXSecureString::ToBase64() const {
  std::string text = TScrypt::Base64Encode(Data(), Length());
  // The moved-in overload wipes the plain Base64 text after copying it.
  return FromString(std::move(text));
}

TKVXSecureString TKVXSecureString::FromBase64() const {
  const std::string_view s = View();
  TKVXBytes compact;
  compact.reserve(s.size());
  // Strips CR and LF anywhere in the text, while Base64Decode drops them only at the end.
  for (char c : s)
    if (c != '\r' && c != '\n') compact.push_back(uint8_t(c));
  try {
    TKVXBytes bytes = TScrypt::Base64Decode(
        std::string_view(reinterpret_cast<const char*>(compact.data()), compact.size()));
    WipeBytes(compact);
    // The decoded array is taken over, so its storage becomes the buffer without a further copy.
    return FromBytes(std::move(bytes));
  } catch (...) {
    WipeBytes(compact);
    throw;
  }
}

// AText is an lvalue here, so FString copies it; the caller's storage is then wiped.
TKVXNukeString::TKVXNukeString(std::string&& AText) : FString(AText) {
  TKVXSecureString::Wipe(AText);
}

TKVXNukeString::~TKVXNukeString() { TKVXSecureString::Wipe(FString); }

TKVXPtr<IKVXNukeString> NewNukeString(std::string&& AText) {
  // Callers get nullptr rather than an object holding an empty text.
  if (AText.empty()) return nullptr;
  return MakeKVX<TKVXNukeString>(std::move(AText));
}

}  // namespace kvx
