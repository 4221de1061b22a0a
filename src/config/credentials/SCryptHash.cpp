// The hash, HMAC and PBKDF2 algorithms of the factory, on OpenSSL's digests.
#include "config/credentials/SCrypt.h"

#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kvx {

namespace {

// One running digest; Finalize hands the value out and starts again.
struct TEvpHash {
  // Allocates a digest context and starts it for AMd; on failure the context is freed here before
  // throwing, because a constructor that throws never reaches the destructor.
  explicit TEvpHash(const EVP_MD* AMd) : Md(AMd), Ctx(EVP_MD_CTX_new()) {
    if (!Ctx || EVP_DigestInit_ex(Ctx, Md, nullptr) != 1) {
      EVP_MD_CTX_free(Ctx);
      throw EScryptException("Could not create hash");
    }
  }
  ~TEvpHash() { EVP_MD_CTX_free(Ctx); }
  // Copying is deleted because each object owns its context, and two copies would both free it.
  TEvpHash(const TEvpHash&) = delete;
  TEvpHash& operator=(const TEvpHash&) = delete;

  // Empty input skips the OpenSSL call, so a null Buffer with zero length is never handed on.
  void Update(const void* Buffer, size_t Len) {
    if (Len > 0 && EVP_DigestUpdate(Ctx, Buffer, Len) != 1)
      throw EScryptException("Error hashing data");
  }
  // The output is sized from the digest (20 bytes for SHA-1, 32 for SHA-256); after finishing, the
  // context is started again with the same digest, so the next HashData begins a new hash, which
  // THmac relies on to reuse one object for its inner and outer passes.
  TKVXBytes Final() {
    TKVXBytes out(size_t(EVP_MD_get_size(Md)));
    unsigned len = 0;
    if (EVP_DigestFinal_ex(Ctx, out.data(), &len) != 1 || EVP_DigestInit_ex(Ctx, Md, nullptr) != 1)
      throw EScryptException("Could not get hash value");
    return out;
  }

  const EVP_MD* Md;
  EVP_MD_CTX* Ctx;
};

// Names match exactly and with case; anything but "SHA1" or "SHA256" raises.
const EVP_MD* MdByName(std::string_view AlgorithmID) {
  if (AlgorithmID == "SHA1") return EVP_sha1();
  if (AlgorithmID == "SHA256") return EVP_sha256();
  throw EScryptException(
      EKVXException::CreateFmt("Unknown algorithm \"%s\" requested", std::string(AlgorithmID)));
}

}  // namespace

struct TSHA1::TState : TEvpHash {
  TState() : TEvpHash(EVP_sha1()) {}
};
TSHA1::TSHA1() : FState(std::make_unique<TState>()) {}
TSHA1::~TSHA1() = default;
void TSHA1::HashData(const void* Buffer, size_t BufferLen) { FState->Update(Buffer, BufferLen); }
TKVXBytes TSHA1::Finalize() { return FState->Final(); }

struct TSHA256::TState : TEvpHash {
  TState() : TEvpHash(EVP_sha256()) {}
};
TSHA256::TSHA256() : FState(std::make_unique<TState>()) {}
TSHA256::~TSHA256() = default;
void TSHA256::HashData(const void* Buffer, size_t BufferLen) { FState->Update(Buffer, BufferLen); }
TKVXBytes TSHA256::Finalize() { return FState->Final(); }

struct TCspHash::TState : TEvpHash {
  using TEvpHash::TEvpHash;
};

// Maps the numeric identifier to a digest; BlockSize is stored as given and not checked against
// it.
TCspHash::TCspHash(uint32_t AlgorithmID, int BlockSize) : FBlockSize(BlockSize) {
  const EVP_MD* md = AlgorithmID == CALG_SHA1      ? EVP_sha1()
                     : AlgorithmID == CALG_SHA_256 ? EVP_sha256()
                                                   : nullptr;
  if (!md)
    throw EScryptException(
        EKVXException::CreateFmt("Could not create hash: unknown algorithm (0x%.8x)", AlgorithmID));
  // The state is created only after the identifier is known, so an unknown one throws before any
  // context exists.
  FState = std::make_unique<TState>(md);
}
TCspHash::~TCspHash() = default;
int TCspHash::GetDigestSize() { return EVP_MD_get_size(FState->Md); }
void TCspHash::HashData(const void* Buffer, size_t BufferLen) {
  if (!FState) throw EScryptException("TCspHash is not initialized");
  FState->Update(Buffer, BufferLen);
}
TKVXBytes TCspHash::Finalize() { return FState->Final(); }

struct TCngHash::TState : TEvpHash {
  using TEvpHash::TEvpHash;
};

// The digest is looked up in the initializer, so an unknown name throws before the availability
// check; the provider argument is not used.
TCngHash::TCngHash(std::string_view AlgorithmID, bool HmacMode, std::string_view)
    : FState(std::make_unique<TState>(MdByName(AlgorithmID))), FHmacMode(HmacMode) {
  if (!TScrypt::CngAvailable())
    throw EScryptException("BCrypt not available. Requires Windows Vista or greater");
}
TCngHash::~TCngHash() = default;
int TCngHash::GetBlockSize() { return EVP_MD_get_block_size(FState->Md); }
int TCngHash::GetDigestSize() { return EVP_MD_get_size(FState->Md); }
void TCngHash::HashData(const void* Buffer, size_t BufferLen) {
  // In HMAC mode the running-hash path is refused, leaving only the keyed HashData.
  if (FHmacMode) throw EScryptException("Cng hash object is in HMAC mode");
  FState->Update(Buffer, BufferLen);
}
TKVXBytes TCngHash::Finalize() { return FState->Final(); }
// One-shot HMAC: the buffer is allocated at the largest digest size and trimmed to the length
// written, e.g. 32 for SHA256; an empty key or data points at a static byte instead of the
// caller's pointer.
TKVXBytes TCngHash::HashData(const void* Key, size_t KeyLen, const void* Data, size_t DataLen) {
  TKVXBytes out(size_t(EVP_MAX_MD_SIZE));
  unsigned len = 0;
  static const uint8_t empty = 0;
  if (!HMAC(FState->Md, KeyLen ? Key : &empty, int(KeyLen),
            DataLen ? static_cast<const uint8_t*>(Data) : &empty, DataLen, out.data(), &len))
    throw EScryptException("Error hashing data");
  out.resize(len);
  return out;
}

THmac::THmac(TKVXPtr<IHashAlgorithm> Hash) : FHash(std::move(Hash)) {
  // A missing hash is rejected here, so HashData needs no check.
  if (!FHash) throw EScryptException("No hash algorithm supplied");
}

int THmac::GetDigestSize() { return FHash->GetDigestSize(); }

// Keys longer than the block are hashed first, shorter ones are zero-padded; with SHA-256 (block
// 64), a 100-byte key becomes its 32-byte digest followed by 32 zeros.
TKVXBytes THmac::HashData(const void* Key, size_t KeyLen, const void* Data, size_t DataLen) {
  const size_t blockSize = size_t(FHash->GetBlockSize());
  TKVXBytes key(blockSize, 0);
  if (KeyLen > blockSize) {
    FHash->HashData(Key, KeyLen);
    TKVXBytes digest = FHash->Finalize();
    std::memcpy(key.data(), digest.data(), digest.size());
    OPENSSL_cleanse(digest.data(), digest.size());
  } else if (KeyLen > 0) {
    std::memcpy(key.data(), Key, KeyLen);
  }
  TKVXBytes pad(blockSize);
  for (size_t i = 0; i < blockSize; ++i) pad[i] = key[i] ^ 0x36;
  // Inner pass: hash of (key xor 0x36 pad) followed by the data.
  FHash->HashData(pad.data(), pad.size());
  FHash->HashData(Data, DataLen);
  TKVXBytes inner = FHash->Finalize();
  // Outer pass: hash of (key xor 0x5C pad) followed by the inner digest.
  for (size_t i = 0; i < blockSize; ++i) pad[i] = key[i] ^ 0x5C;
  FHash->HashData(pad.data(), pad.size());
  FHash->HashData(inner.data(), inner.size());
  TKVXBytes result = FHash->Finalize();
  // Every buffer derived from the key is wiped before returning.
  OPENSSL_cleanse(key.data(), key.size());
  OPENSSL_cleanse(pad.data(), pad.size());
  OPENSSL_cleanse(inner.data(), inner.size());
  return result;
}

TRfc2898DeriveBytes::TRfc2898DeriveBytes(TKVXPtr<IHmacAlgorithm> hmac) : FHmac(std::move(hmac)) {
  if (!FHmac) throw EScryptException("No HMAC algorithm supplied");
}

// Each output block is U1 xor U2 xor ... xor Uc, where U1 is the HMAC of salt plus the 4-byte
// block index and each later U is the HMAC of the one before; for SHA-256 and 40 bytes, block 1
// gives 32 bytes and block 2 its first 8.
TKVXBytes TRfc2898DeriveBytes::GetBytes(std::string_view APassword, const void* ASalt,
                                        size_t ASaltLength, uint32_t AIterationCount,
                                        size_t ADesiredBytes) {
  const size_t hLen = size_t(FHmac->GetDigestSize());
  TKVXBytes result(ADesiredBytes);
  TKVXBytes block(ASaltLength + 4);
  if (ASaltLength) std::memcpy(block.data(), ASalt, ASaltLength);
  // Indexes start at 1; zero desired bytes makes no HMAC call and returns an empty result.
  for (uint32_t index = 1, done = 0; done < ADesiredBytes; ++index) {
    // The block index is written big-endian after the salt.
    block[ASaltLength] = uint8_t(index >> 24);
    block[ASaltLength + 1] = uint8_t(index >> 16);
    block[ASaltLength + 2] = uint8_t(index >> 8);
    block[ASaltLength + 3] = uint8_t(index);
    TKVXBytes u = FHmac->HashData(APassword.data(), APassword.size(), block.data(), block.size());
    TKVXBytes t = u;
    // An iteration count of 0 or 1 both leave T as the single first HMAC.
    for (uint32_t it = 1; it < AIterationCount; ++it) {
      TKVXBytes next = FHmac->HashData(APassword.data(), APassword.size(), u.data(), u.size());
      OPENSSL_cleanse(u.data(), u.size());
      u = std::move(next);
      for (size_t k = 0; k < hLen; ++k) t[k] ^= u[k];
    }
    // Only the last block is cut short to fit the remaining length.
    const size_t take = std::min(hLen, ADesiredBytes - done);
    std::memcpy(result.data() + done, t.data(), take);
    done += uint32_t(take);
    OPENSSL_cleanse(u.data(), u.size());
    OPENSSL_cleanse(t.data(), t.size());
  }
  OPENSSL_cleanse(block.data(), block.size());
  return result;
}

TBCryptDeriveKeyPBKDF2::TBCryptDeriveKeyPBKDF2(std::string_view AlgorithmID, std::string_view)
    : FAlgorithmID(AlgorithmID) {
  if (!TScrypt::CngAvailable())
    throw EScryptException("BCrypt not available. Requires Windows Vista or greater");
  // The result is discarded; the call only makes an unknown name fail at construction.
  MdByName(FAlgorithmID);
}

TKVXBytes TBCryptDeriveKeyPBKDF2::GetBytes(std::string_view APassword, const void* ASalt,
                                           size_t ASaltLength, uint32_t AIterationCount,
                                           size_t ADesiredBytes) {
  TKVXBytes result(ADesiredBytes);
  // Returns before OpenSSL when nothing is wanted; an empty salt passes a static byte, and all
  // lengths are cast to int.
  if (ADesiredBytes == 0) return result;
  static const uint8_t empty = 0;
  if (PKCS5_PBKDF2_HMAC(APassword.data(), int(APassword.size()),
                        ASaltLength ? static_cast<const uint8_t*>(ASalt) : &empty, int(ASaltLength),
                        int(AIterationCount), MdByName(FAlgorithmID), int(ADesiredBytes),
                        result.data()) != 1)
    throw EScryptException("Error deriving key");
  return result;
}

}  // namespace kvx
