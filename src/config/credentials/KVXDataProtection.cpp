/*
 * Encrypts small secrets with AES-256-GCM under a 32-byte key that is read from a file in a key
 * folder, making the file on first use. Key() loads the key under FLock and caches it, and Protect
 * and Unprotect each call it before building or parsing a blob. A blob is a 2-byte header, a
 * 12-byte nonce, the cipher text and a 16-byte tag, and the header is passed to GCM as
 * authenticated data so that altering the version or scope fails the tag. DefaultDataProtection
 * builds one instance over ConfigDir() on demand, under GDefaultLock.
 */
#include "config/credentials/KVXDataProtection.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "foundation/object/KVXCHandle.h"
#include "foundation/os/KVXFileWrite.h"
#include "foundation/os/KVXPath.h"
#include "foundation/os/KVXUniqueFd.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

// Blob: version, scope, 12-byte nonce, cipher text, 16-byte tag; the first two bytes are
// authenticated with the text.
constexpr uint8_t BlobVersion = 1;
constexpr uint8_t ScopeUser = 0;
constexpr size_t HeaderSize = 2;
constexpr size_t NonceSize = 12;
constexpr size_t TagSize = 16;
constexpr size_t KeySize = 32;

constexpr const char* SInvalidData =
    "The protected data is invalid or was protected for another user";

[[noreturn]] void RaiseKeyError(const std::string& AFile, const char* AWhat, int AErrno) {
  throw EKVXDataProtectionError(
      EKVXException::CreateFmt("The key file %s cannot be used: %s (%d)", AFile, AWhat, AErrno));
}

using TCipherCtx = TKVXCHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// The buffer must hold ALength + 1 bytes. For a 32-byte key file this reads 32 and stops at end of
// file. For a file of 33 bytes or more it stops at 33, which the caller rejects. It returns false
// with errno still set on a read error.
bool ReadAll(int AFd, uint8_t* ABuffer, size_t ALength, size_t& ARead) {
  ARead = 0;
  while (ARead < ALength + 1) {  // one byte more tells a longer file apart
    const ssize_t n = ::read(AFd, ABuffer + ARead, ALength + 1 - ARead);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    ARead += size_t(n);
  }
  return true;
}

// Writes a new key to a private temporary file and links it in place, so a reader never sees
// half a key and two processes starting at once agree on the first one made.
void CreateKeyFile(TKVXLogSelf ASelf, const std::string& AFolder, const std::string& AFile) {
  std::error_code ec;
  // The error codes are ignored here. If the folder cannot be made, the write below fails and that
  // failure raises.
  if (!std::filesystem::exists(AFolder, ec)) {
    std::filesystem::create_directories(AFolder, ec);
    ::chmod(AFolder.c_str(), 0700);
  }
  uint8_t key[KeySize];
  // The buffer is wiped before raising, so the raise leaves no key bytes on the stack.
  if (RAND_priv_bytes(key, int(KeySize)) != 1) {
    OPENSSL_cleanse(key, KeySize);
    RaiseKeyError(AFile, "the new key could not be written", EIO);
  }
  TKVXWriteFileOptions options;
  options.Mode = 0600;
  options.KeepExisting = true;
  try {
    if (WriteFileReplacing(AFile, std::string_view(reinterpret_cast<const char*>(key), KeySize),
                           options))
      GlobalUtilsLog()->LogInfo(ASelf, "Created the data protection key file " + AFile);
  } catch (const EKVXFileWriteError& e) {
    OPENSSL_cleanse(key, KeySize);
    // Only a failure at the Create step reports the system's error text. Other steps get a fixed
    // message, but the errno from the exception is passed in every case.
    RaiseKeyError(AFile,
                  e.Step() == TKVXFileWriteStep::Create ? std::strerror(e.Errno())
                                                        : "the new key could not be written",
                  e.Errno());
  }
  // Wiped on success too: after this point the key exists only in the file, until Key() reads it
  // back.
  OPENSSL_cleanse(key, KeySize);
}

}  // namespace

TKVXFileKeyDataProtection::TKVXFileKeyDataProtection(std::string AKeyFolder)
    : FKeyFolder(std::move(AKeyFolder)) {}

std::string TKVXFileKeyDataProtection::KeyFile() const {
  return (std::filesystem::path(FKeyFolder) / KeyFileName).string();
}

TKVXSecureString TKVXFileKeyDataProtection::Key() {
  std::lock_guard<std::mutex> lock(FLock);
  // Once a key has been read it is returned from the cache. A raise leaves FKey empty, so the next
  // call tries the file again. Holding FLock means two threads calling at once cannot both create
  // the file.
  if (!FKey.IsEmpty()) return FKey;
  const std::string file = KeyFile();
  // With O_NOFOLLOW, a symbolic link at the key path makes open fail, so the method raises instead
  // of reading another file.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // Only a missing file leads to creating one, followed by a second open. Any other open error
  // raises just below.
  if (fd < 0 && errno == ENOENT) {
    CreateKeyFile(this, FKeyFolder, file);
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) RaiseKeyError(file, std::strerror(errno), errno);
  // The guard closes the descriptor on every raise that follows.
  TKVXUniqueFd guard(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) RaiseKeyError(file, std::strerror(errno), errno);
  if (!S_ISREG(st.st_mode)) RaiseKeyError(file, "not a regular file", 0);
  if (st.st_uid != ::geteuid()) RaiseKeyError(file, "owned by another user", 0);
  // A file with group or other permission bits is still used: a warning is logged and its mode is
  // reset to 0600.
  if ((st.st_mode & 077) != 0) {
    GlobalUtilsLog()->LogWarning(
        this, "The data protection key file " + file + " was readable by others; access narrowed");
    ::fchmod(fd, 0600);
  }
  // The extra byte lets ReadAll detect a file longer than a key.
  TKVXBytes key(KeySize + 1);
  size_t read = 0;
  if (!ReadAll(fd, key.data(), KeySize, read)) {
    WipeBytes(key);
    RaiseKeyError(file, std::strerror(errno), errno);
  }
  if (read != KeySize) {
    WipeBytes(key);
    // The error number is the byte count read: for example 31 for a short file, and 33 for any
    // file that is too long.
    RaiseKeyError(file, "wrong size", int(read));
  }
  // Drops the spare byte, so the cached key is exactly KeySize bytes.
  key.resize(KeySize);
  FKey = TKVXSecureString::FromBytes(std::move(key));
  return FKey;
}

TKVXBytes TKVXFileKeyDataProtection::Protect(const uint8_t* AData, size_t ALength,
                                             bool ALocalMachine) {
  // ALocalMachine only triggers a log line. The blob built is the same either way.
  if (ALocalMachine)
    GlobalUtilsLog()->LogWarning(this,
                                 "Protection for every user of the machine is not available; the "
                                 "value is protected for the current user only");
  const TKVXSecureString key = Key();
  // For a 5-byte input this is 2 + 12 + 5 + 16 = 35 bytes, with the tag stored right after the
  // cipher text.
  TKVXBytes blob(HeaderSize + NonceSize + ALength + TagSize);
  blob[0] = BlobVersion;
  blob[1] = ScopeUser;
  uint8_t* nonce = blob.data() + HeaderSize;
  uint8_t* out = nonce + NonceSize;
  // A new nonce is drawn on each call, so protecting the same data twice gives two different
  // blobs.
  if (RAND_bytes(nonce, int(NonceSize)) != 1)
    throw EKVXDataProtectionError("No random data for the protection");
  TCipherCtx c(EVP_CIPHER_CTX_new());
  int len = 0;
  // When ALength is 0, AData may be null, so the address of a static byte is passed with a length
  // of 0.
  static const uint8_t empty = 0;
  // Each step runs only if the previous one succeeded. The update with a null output feeds the
  // header in as authenticated data. Final writes no bytes for GCM. The tag is then written at out
  // + ALength.
  const bool ok =
      c.get() && EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key.Data(), nonce) == 1 &&
      EVP_EncryptUpdate(c.get(), nullptr, &len, blob.data(), int(HeaderSize)) == 1 &&
      EVP_EncryptUpdate(c.get(), out, &len, ALength ? AData : &empty, int(ALength)) == 1 &&
      EVP_EncryptFinal_ex(c.get(), out + len, &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, int(TagSize), out + ALength) == 1;
  if (!ok) {
    // Wipes any cipher text already written before raising.
    WipeBytes(blob);
    throw EKVXDataProtectionError("The data could not be protected");
  }
  return blob;
}

TKVXSecureString TKVXFileKeyDataProtection::Unprotect(const TKVXBytes& ABlob) {
  // Blobs shorter than 30 bytes, or with an unknown version or scope, are rejected before Key()
  // runs, so such input never creates a key file.
  if (ABlob.size() < HeaderSize + NonceSize + TagSize || ABlob[0] != BlobVersion ||
      ABlob[1] != ScopeUser)
    throw EKVXDataProtectionError(SInvalidData);
  const TKVXSecureString key = Key();
  const size_t length = ABlob.size() - HeaderSize - NonceSize - TagSize;
  const uint8_t* nonce = ABlob.data() + HeaderSize;
  const uint8_t* in = nonce + NonceSize;
  TKVXBytes plain(length + 16);
  TCipherCtx c(EVP_CIPHER_CTX_new());
  int len = 0, last = 0;
  uint8_t tag[TagSize];
  // The tag is copied out because the GCM set-tag control takes a non-const pointer.
  std::memcpy(tag, in + length, TagSize);
  static const uint8_t empty = 0;
  const bool ok =
      c.get() && EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key.Data(), nonce) == 1 &&
      EVP_DecryptUpdate(c.get(), nullptr, &len, ABlob.data(), int(HeaderSize)) == 1 &&
      EVP_DecryptUpdate(c.get(), plain.data(), &len, length ? in : &empty, int(length)) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, int(TagSize), tag) == 1 &&
      EVP_DecryptFinal_ex(c.get(), plain.data() + len, &last) == 1;
  if (!ok) {
    WipeBytes(plain);
    throw EKVXDataProtectionError(SInvalidData);
  }
  // len + last is the number of plain bytes written, which equals length for GCM.
  TKVXSecureString result = TKVXSecureString::FromBytes(plain.data(), size_t(len + last));
  WipeBytes(plain);
  return result;
}

namespace {
std::mutex GDefaultLock;
TKVXPtr<IKVXDataProtection> GDefault;
}  // namespace

TKVXPtr<IKVXDataProtection> DefaultDataProtection() {
  std::lock_guard<std::mutex> lock(GDefaultLock);
  // Built on first use. After SetDefaultDataProtection(nullptr), the next call builds a new
  // instance over ConfigDir().
  if (!GDefault) GDefault = MakeKVX<TKVXFileKeyDataProtection>(ConfigDir());
  return GDefault;
}

void SetDefaultDataProtection(TKVXPtr<IKVXDataProtection> AProtection) {
  std::lock_guard<std::mutex> lock(GDefaultLock);
  GDefault = std::move(AProtection);
}

}  // namespace kvx
