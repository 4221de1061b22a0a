#pragma once
// Password-based key derivation: scrypt over PBKDF2-HMAC-SHA-256, the "$s1$" password-hash
// strings, the hash/HMAC/PBKDF2 algorithm factory and the Base64 codec of the secure strings.
// Any thread: every object is used by one thread at a time; the factory's provider choice is
// computed once and then only read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

KVX_DECLARE_EXCEPTION(EScryptException, EKVXException);

class IHashAlgorithm : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{985B0964-C47A-4212-ADAA-C57B26F02CCD}");
  virtual int GetBlockSize() = 0;
  virtual int GetDigestSize() = 0;
  virtual void HashData(const void* Buffer, size_t BufferLen) = 0;
  // The digest of everything hashed so far; the object starts a new hash.
  virtual TKVXBytes Finalize() = 0;
};

class IHmacAlgorithm : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{815787A8-D5E7-41C0-9F23-DF30D1532C49}");
  virtual int GetDigestSize() = 0;
  virtual TKVXBytes HashData(const void* Key, size_t KeyLen, const void* Data, size_t DataLen) = 0;
};

class IPBKDF2Algorithm : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{93BB60D0-2C87-46CB-8A2A-A711F0BBEF0D}");
  // APassword is UTF-8 text.
  virtual TKVXBytes GetBytes(std::string_view APassword, const void* ASalt, size_t ASaltLength,
                             uint32_t AIterationCount, size_t ADesiredBytes) = 0;
};

// Built-in SHA-1 and SHA-256 (block size 64, digests 20 and 32 bytes).
class TSHA1 : public TKVXInterfacedObject, public IHashAlgorithm {
 public:
  TSHA1();
  ~TSHA1() override;
  int GetBlockSize() override { return 64; }
  int GetDigestSize() override { return 20; }
  void HashData(const void* Buffer, size_t BufferLen) override;
  TKVXBytes Finalize() override;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

class TSHA256 : public TKVXInterfacedObject, public IHashAlgorithm {
 public:
  TSHA256();
  ~TSHA256() override;
  int GetBlockSize() override { return 64; }
  int GetDigestSize() override { return 32; }
  void HashData(const void* Buffer, size_t BufferLen) override;
  TKVXBytes Finalize() override;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// The hash of the legacy provider, chosen by its numeric algorithm identifier.
class TCspHash : public TKVXInterfacedObject, public IHashAlgorithm {
 public:
  static constexpr uint32_t CALG_SHA1 = 32772;
  static constexpr uint32_t CALG_SHA_256 = 32780;

  TCspHash(uint32_t AlgorithmID, int BlockSize);
  ~TCspHash() override;
  int GetBlockSize() override { return FBlockSize; }
  int GetDigestSize() override;
  void HashData(const void* Buffer, size_t BufferLen) override;
  TKVXBytes Finalize() override;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
  int FBlockSize;
};

// The hash or HMAC of the system provider, chosen by algorithm name ("SHA1", "SHA256").
class TCngHash : public TKVXInterfacedObject, public IHashAlgorithm, public IHmacAlgorithm {
 public:
  TCngHash(std::string_view AlgorithmID, bool HmacMode, std::string_view Provider = {});
  ~TCngHash() override;
  int GetBlockSize() override;
  int GetDigestSize() override;
  void HashData(const void* Buffer, size_t BufferLen) override;
  TKVXBytes Finalize() override;
  TKVXBytes HashData(const void* Key, size_t KeyLen, const void* Data, size_t DataLen) override;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
  bool FHmacMode;
};

// HMAC (RFC 2104) over any hash.
class THmac : public TKVXInterfacedObject, public IHmacAlgorithm {
 public:
  explicit THmac(TKVXPtr<IHashAlgorithm> Hash);
  int GetDigestSize() override;
  TKVXBytes HashData(const void* Key, size_t KeyLen, const void* Data, size_t DataLen) override;

 private:
  TKVXPtr<IHashAlgorithm> FHash;
};

// PBKDF2 (RFC 8018) over any HMAC.
class TRfc2898DeriveBytes : public TKVXInterfacedObject, public IPBKDF2Algorithm {
 public:
  explicit TRfc2898DeriveBytes(TKVXPtr<IHmacAlgorithm> hmac);
  TKVXBytes GetBytes(std::string_view APassword, const void* ASalt, size_t ASaltLength,
                     uint32_t AIterationCount, size_t ADesiredBytes) override;

 private:
  TKVXPtr<IHmacAlgorithm> FHmac;
};

// PBKDF2 of the system provider.
class TBCryptDeriveKeyPBKDF2 : public TKVXInterfacedObject, public IPBKDF2Algorithm {
 public:
  TBCryptDeriveKeyPBKDF2(std::string_view AlgorithmID, std::string_view Provider = {});
  TKVXBytes GetBytes(std::string_view APassword, const void* ASalt, size_t ASaltLength,
                     uint32_t AIterationCount, size_t ADesiredBytes) override;

 private:
  std::string FAlgorithmID;
};

struct TScryptParameters {
  int CostFactor = 14;  // log2 N
  int BlockSizeFactor = 8;
  int ParallelizationFactor = 1;
};

// Class operations only. Texts are UTF-8.
class TScrypt {
 public:
  TScrypt() = delete;

  // Suffix of the built-in provider's explicit algorithm names ("SHA256.Native", ...).
  static constexpr std::string_view NativeSuffix = ".Native";

  static TKVXBytes GetBytes(std::string_view Passphrase, std::string_view Salt,
                            size_t DesiredBytes);
  static TKVXBytes GetBytes(std::string_view Passphrase, std::string_view Salt, int CostFactor,
                            int BlockSizeFactor, int ParallelizationFactor, size_t DesiredBytes);
  // The same with a salt of raw bytes.
  static TKVXBytes GetBytes(std::string_view Passphrase, const void* Salt, size_t SaltLength,
                            int CostFactor, int BlockSizeFactor, int ParallelizationFactor,
                            size_t DesiredBytes);

  static std::string HashPassword(std::string_view Passphrase);
  static std::string HashPassword(std::string_view Passphrase, int CostFactor, int BlockSizeFactor,
                                  int ParallelizationFactor);
  static bool CheckPassword(std::string_view Passphrase, std::string_view ExpectedHashString,
                            bool& PasswordRehashNeeded);

  // The algorithm factory; names compare ignoring case.
  static TKVXPtr<IKVXInterface> CreateObject(std::string_view ObjectName);

  // 14, 8, 1, with the cost factor raised until a derivation takes at least 250 ms here.
  static TScryptParameters GetDefaultParameters();
  // The cost factor the benchmark picks after one derivation at cost 11 took AElapsedMs.
  static int CostFactorForBenchmark(double AElapsedMs);

  static std::string Base64Encode(const void* Data, size_t Length);
  static std::string Base64Encode(const TKVXBytes& Data) {
    return Base64Encode(Data.data(), Data.size());
  }
  // Standard Base64, the fill of the last group optional, line ends after the text ignored; any
  // other character outside the alphabet, or fill before the end, raises "Invalid base64 hash
  // string".
  static TKVXBytes Base64Decode(std::string_view Text);

  // Whether the system provider serves the plain names; the override is for tests.
  static bool CngAvailable();
  static void OverrideCngAvailable(std::optional<bool> AValue);
};

// Byte and string conversions.
TKVXBytes AnsiStringToBytes(std::string_view AValue);
std::string RawToAnsiString(std::string_view AValue);
std::string RawToUTF8String(std::string_view AValue);
// UTF-16 (little-endian code units) to text; an odd last byte is dropped.
std::string BytesToUnicodeString(const TKVXBytes& AValue);

}  // namespace kvx
