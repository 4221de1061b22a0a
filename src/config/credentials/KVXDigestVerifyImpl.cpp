/*
 * Checks data against a list of fixed-size signatures of its SHA-256 digest under a PEM public
 * key, using OpenSSL's digest-verify calls. The string_view overload wraps each input in a
 * TDigestViewBuf and passes them to the stream overload. The stream overload reads the key into a
 * BufferSize buffer and hashes the data in chunks, then tries each signature against a copy of the
 * hashed state until one verifies. Failures to read a stream raise EKVXStreamReadError. Bad keys
 * and failed digest or signature checks return false after the OpenSSL error queue is logged.
 */
#include "config/credentials/KVXDigestVerifyImpl.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <streambuf>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "foundation/object/KVXCHandle.h"
#include "foundation/reports/KVXRtlErrors.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

using TDigestBio = TKVXCHandle<BIO, BIO_free>;
using TDigestKey = TKVXCHandle<EVP_PKEY, EVP_PKEY_free>;
using TDigestCtx = TKVXCHandle<EVP_MD_CTX, EVP_MD_CTX_free>;

[[noreturn]] void RaiseDigestStreamError() { throw EKVXStreamReadError("Stream read error"); }

// A read-only, seekable stream over bytes the caller keeps: the byte-string form copies nothing.
class TDigestViewBuf : public std::streambuf {
 public:
  explicit TDigestViewBuf(std::string_view ABytes) {
    // The const_cast is needed because setg takes char pointers. Only the get area is set, and the
    // buffer only moves its read position.
    char* begin = const_cast<char*>(ABytes.data());
    setg(begin, begin, begin + ABytes.size());
  }
  // The next ACount bytes in place, as a read would give them, without the copy.
  const char* Take(size_t ACount) {
    // Raises when fewer than ACount bytes remain. gbump takes an int, and callers pass at most
    // BufferSize.
    if (size_t(egptr() - gptr()) < ACount) RaiseDigestStreamError();
    const char* at = gptr();
    gbump(int(ACount));
    return at;
  }

 protected:
  pos_type seekoff(off_type AOffset, std::ios_base::seekdir ADir,
                   std::ios_base::openmode) override {
    // Offsets count from 0, from the current position or from the size. For example, with size 10
    // and the position at 4, a seek of -5 from cur gives -1 and fails, leaving the position where
    // it was.
    const off_type size = egptr() - eback();
    const off_type base = ADir == std::ios_base::beg   ? 0
                          : ADir == std::ios_base::cur ? gptr() - eback()
                                                       : size;
    const off_type position = base + AOffset;
    if (position < 0 || position > size) return pos_type(off_type(-1));
    setg(eback(), eback() + position, egptr());
    return pos_type(position);
  }
  pos_type seekpos(pos_type APosition, std::ios_base::openmode AMode) override {
    return seekoff(off_type(APosition), std::ios_base::beg, AMode);
  }
};

// The stream's size, with its position at the start.
int64_t DigestStreamSize(std::istream& AStream) {
  // clear() resets eof or fail flags left by an earlier read, so the seeks can run. The size is
  // the end position, and the stream is put back at 0 before the check.
  AStream.clear();
  AStream.seekg(0, std::ios_base::end);
  const std::streamoff size = AStream.tellg();
  AStream.seekg(0, std::ios_base::beg);
  if (!AStream || size < 0) RaiseDigestStreamError();
  return int64_t(size);
}

void DigestReadExactly(std::istream& AStream, char* ABuffer, size_t ACount) {
  AStream.read(ABuffer, std::streamsize(ACount));
  if (size_t(AStream.gcount()) != ACount) RaiseDigestStreamError();
}

// Empties this thread's OpenSSL error queue into the debug log.
void LogDigestVerifyErrors(const TKVXDigestVerify* ASelf) {
  // ERR_get_error returns 0 once the queue is empty, which ends the loop.
  while (const unsigned long error = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    UtilsLogDebug(ASelf, "OpenSSL: %s", text);
  }
}

}  // namespace

TKVXDigestVerify::TKVXDigestVerify() {
  KVX_ASSERT(OpenSSL_version_num() != 0, "TKVXDigestVerify: ssl not loaded");
}

bool TKVXDigestVerify::Verify(std::string_view APublicKey, std::string_view AData,
                              std::string_view ASignatures) {
  TDigestViewBuf key(APublicKey), data(AData), signatures(ASignatures);
  std::istream keyStream(&key), dataStream(&data), signatureStream(&signatures);
  return Verify(keyStream, dataStream, signatureStream);
}

bool TKVXDigestVerify::Verify(std::istream& APublicKey, std::istream& AData,
                              std::istream& ASignatures) {
  // Lines logged below belong to this check only.
  ERR_clear_error();
  std::array<char, BufferSize> buffer;
  const std::string className = TKVXLogSelf(this).ClassName();

  const int64_t keySize = DigestStreamSize(APublicKey);
  // Empty keys and keys over 4096 bytes are refused. The min keeps the logged size within int.
  if (keySize <= 0 || keySize > int64_t(BufferSize)) {
    UtilsLogDebug(this, "%s.Verify(): no public key of %d bytes is taken", className,
                  int(std::min<int64_t>(keySize, INT32_MAX)));
    return false;
  }
  DigestReadExactly(APublicKey, buffer.data(), size_t(keySize));
  // The BIO reads the buffer in place. The key has been parsed before the buffer is reused for
  // data below.
  const TDigestBio bio(BIO_new_mem_buf(buffer.data(), int(keySize)));
  const TDigestKey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // Nulls carry through: each handle is created only if the one before it exists, so one test
  // covers a failed BIO, key or context.
  const TDigestCtx digest(key ? EVP_MD_CTX_new() : nullptr);
  if (!digest ||
      EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    LogDigestVerifyErrors(this);
    return false;
  }

  const int64_t dataSize = DigestStreamSize(AData);
  // Bytes the caller holds are hashed where they lie: the copy would cost more than the reads.
  auto* const view = dynamic_cast<TDigestViewBuf*>(AData.rdbuf());
  for (int64_t done = 0; done < dataSize;) {
    // For example, 10000 bytes are hashed in chunks of 4096, 4096 and 1808.
    const size_t count = size_t(std::min<int64_t>(int64_t(BufferSize), dataSize - done));
    const char* bytes = buffer.data();
    if (view)
      bytes = view->Take(count);
    else
      DigestReadExactly(AData, buffer.data(), count);
    if (EVP_DigestVerifyUpdate(digest.get(), bytes, count) != 1) {
      LogDigestVerifyErrors(this);
      return false;
    }
    done += int64_t(count);
  }

  // This is the largest signature the key can make, for example 256 bytes for a 2048-bit RSA key.
  const int signatureSize = EVP_PKEY_get_size(key.get());
  UtilsLogDebug(this, "%s.Verify(): Public key size = %d bytes", className, signatureSize);
  if (signatureSize <= 0 || size_t(signatureSize) > BufferSize) return false;
  const int64_t listSize = DigestStreamSize(ASignatures);
  // A 512-byte list under a 256-byte key holds two signatures, while a 300-byte list raises. An
  // empty list passes this test and returns false below.
  if (listSize % signatureSize != 0)
    throw EKVXStreamReadError(EKVXException::CreateFmt(
        "Stream read error: a signature list of %d bytes is no whole number of %d-byte signatures",
        listSize, signatureSize));
  bool verified = false;
  for (int64_t done = 0; done < listSize && !verified; done += signatureSize) {
    DigestReadExactly(ASignatures, buffer.data(), size_t(signatureSize));
    // Each signature finishes a copy, so every one is checked against the same digest.
    const TDigestCtx attempt(EVP_MD_CTX_new());
    // Failing to copy the context ends the loop with verified still false.
    if (!attempt || EVP_MD_CTX_copy_ex(attempt.get(), digest.get()) != 1) break;
    // The flag lets Final consume the copy in place instead of duplicating it again.
    EVP_MD_CTX_set_flags(attempt.get(), EVP_MD_CTX_FLAG_FINALISE);
    verified = EVP_DigestVerifyFinal(attempt.get(), reinterpret_cast<uint8_t*>(buffer.data()),
                                     size_t(signatureSize)) == 1;
    if (!verified) LogDigestVerifyErrors(this);
  }
  // Logs whatever the last attempt left in the error queue.
  if (!verified) LogDigestVerifyErrors(this);
  return verified;
}

}  // namespace kvx
