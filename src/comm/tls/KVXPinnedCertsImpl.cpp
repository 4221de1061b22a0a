/*
 * Builds the process-wide pin store from a folder and answers pin checks from it. LoadCerts lists
 * the folder's regular files sorted by path, normalizes each file's stem as a host name and stores
 * the SHA-256 fingerprint that LoadCert computes from the file's certificate. CheckCert compares a
 * received fingerprint with the stored one for the host. GetPinnedCertificates and
 * SetPinnedCertificates guard the global pointer with a mutex, and LoadPinnedCertificates loads a
 * new store completely before publishing it.
 */
#include "comm/tls/KVXPinnedCertsImpl.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "comm/tls/KVXCertificateText.h"
#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace fs = std::filesystem;

namespace {

// Guards the GPinnedCerts pointer only, not the calls made into the store.
std::mutex GPinnedCertsLock;
TKVXPtr<IKVXPinnedCerts> GPinnedCerts;

// An encrypted PEM fails instead of asking for a password on the terminal.
int NoPassword(char*, int, int, void*) { return -1; }

// The extension, dot included, goes through the same normalization as host names before the
// comparison; any other extension, or none, gives ceUnknown.
TKVXCertEncoding EncodingOf(const fs::path& AFile) {
  const std::string ext = NormalizeCertHostName(AFile.extension().string());
  if (ext == ".pem") return TKVXCertEncoding::cePEM;
  if (ext == ".crt" || ext == ".cer" || ext == ".der") return TKVXCertEncoding::ceDER;
  return TKVXCertEncoding::ceUnknown;
}

}  // namespace

TKVXPinnedCerts::TKVXPinnedCerts(std::string AFolder) : FFolder(std::move(AFolder)) {
  KVX_ASSERT(OPENSSL_init_ssl(0, nullptr) == 1, "TKVXPinnedCerts ssl not loaded");
}

TKVXPinnedCerts::~TKVXPinnedCerts() { FFqdnCertFingerPrintMap->Clear(); }

void TKVXPinnedCerts::LoadCerts() {
  // Cleared first, so a reload drops pins whose files are gone, and a missing folder leaves the
  // store empty.
  FFqdnCertFingerPrintMap->Clear();
  std::error_code ec;
  if (!fs::is_directory(FFolder, ec)) {
    UtilsLogWarning(this, "%s", "Unable to load pinned certs, dir not existing: " + FFolder);
    return;
  }
  UtilsLogInfo(this, "%s", "Load pinned certs from dir " + FFolder);
  // Listed by name, so which file of a host wins does not depend on the file system.
  std::vector<fs::path> files;
  // An iteration error ends the listing without a log; the files found up to then are still
  // loaded.
  for (fs::directory_iterator it(FFolder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  // Sorted by full path: for "a.der" and "a.pem", "a.der" is tried first and wins.
  std::sort(files.begin(), files.end());

  for (const fs::path& path : files) {
    const std::string file = path.string();
    UtilsLogDebug(this, "%s", "Trying load pinned cert from file " + file);
    const std::string fqdn = NormalizeCertHostName(path.stem().string());
    if (FFqdnCertFingerPrintMap->ContainsKey(fqdn)) {
      UtilsLogWarning(this, "%s",
                      "Skip loading file " + file + ": fqdn " + fqdn + " already pinned");
      continue;
    }
    const TKVXCertEncoding encoding = EncodingOf(path);
    if (encoding == TKVXCertEncoding::ceUnknown) {
      UtilsLogWarning(this, "%s",
                      "Unable to load cert from file " + file +
                          ": unknown type (allowed extension .pem or .der/.crt/.cer)");
      continue;
    }
    const std::string fingerprint = LoadCert(file, encoding);
    if (fingerprint.empty()) {
      UtilsLogWarning(
          this, "%s",
          "Unable to load cert from file " + file + " (allowed format: unencrypted PEM or DER)");
      continue;
    }
    // Only a file that loaded claims its host, so if "a.der" fails to parse, "a.pem" can still pin
    // host a.
    FFqdnCertFingerPrintMap->AddOrSetValue(fqdn, fingerprint);
    UtilsLogInfo(this, "%s",
                 "Pin cert for FQDN " + fqdn + " with SHA256 fingerprint " +
                     fingerprint.substr(0, 32) + "...");
  }
}

std::string TKVXPinnedCerts::LoadCert(const std::string& AFile, TKVXCertEncoding AEncoding) {
  std::ifstream in(AFile, std::ios::binary);
  std::string bytes;
  // Reads the whole file; a missing file leaves the stream unopened and the bytes empty.
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    UtilsLogWarning(this, "%s", "TKVXPinnedCerts.LoadCert failed to read filename " + AFile);
    return {};
  }
  // BIO_new_mem_buf reads bytes in place, so bytes must outlive the BIO; declared earlier, it is
  // destroyed later.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.data(), int(bytes.size())),
                                                BIO_free);
  if (!bio) {
    UtilsLogWarning(this, "%s",
                    "TKVXPinnedCerts.LoadCert failed to create BIO from filename " + AFile);
    return {};
  }
  std::unique_ptr<X509, decltype(&X509_free)> cert(nullptr, X509_free);
  switch (AEncoding) {
    case TKVXCertEncoding::cePEM:
      // Reads the first certificate in the PEM data; NoPassword makes an encrypted one fail
      // instead of prompting.
      cert.reset(PEM_read_bio_X509(bio.get(), nullptr, NoPassword, nullptr));
      if (!cert)
        UtilsLogWarning(this, "%s",
                        "TKVXPinnedCerts.LoadCert failed to create X509 from filename " + AFile +
                            " (trying PEM format)");
      break;
    case TKVXCertEncoding::ceDER:
      cert.reset(d2i_X509_bio(bio.get(), nullptr));
      if (!cert)
        UtilsLogWarning(this, "%s",
                        "TKVXPinnedCerts.LoadCert failed to create X509 from filename " + AFile +
                            " (trying DER format)");
      break;
    default:
      UtilsLogWarning(
          this, "%s",
          "TKVXPinnedCerts.LoadCert failed: type not recognized from filename " + AFile);
      break;
  }
  if (!cert) return {};

  const std::string fingerprint = CertFingerprint(cert.get());
  UtilsLogInfo(this, "%s", "[Pinned certificate]");
  UtilsLogInfo(this, "File:        %s", AFile);
  for (const std::string& line : CertDisplayLines(cert.get())) UtilsLogInfo(this, "%s", line);
  // An expired pin is still returned and used; only this warning marks it.
  if (CertExpired(cert.get()))
    UtilsLogWarning(this, "%s", "Pinned cert of " + CertSubjectOneLine(cert.get()) + " expired");
  return fingerprint;
}

TKVXPinCheck TKVXPinnedCerts::CheckCert(const std::string& AFQDN,
                                        const std::string& ACertFingerPrint) {
  const std::string fqdn = NormalizeCertHostName(AFQDN);
  TKVXPinCheck result = TKVXPinCheck::pcNotPinned;
  std::string pin;
  if (FFqdnCertFingerPrintMap->TryGetValue(fqdn, pin)) {
    UtilsLogDebug(this, "%s",
                  "Found pinned cert for FQDN " + fqdn + " fingerprint=" + pin +
                      " received=" + ACertFingerPrint);
    // Once a host is pinned, the answer stays mismatch unless the fingerprints are equal, so an
    // empty fingerprint never matches.
    result = TKVXPinCheck::pcMismatch;
    if (ACertFingerPrint.empty())
      UtilsLogWarning(this, "%s", "Given finger print empty");
    else if (ACertFingerPrint == pin)
      result = TKVXPinCheck::pcMatch;
  }
  UtilsLogDebug(this, "Check pinned cert with FQDN %s Result=%d", fqdn, int(result));
  return result;
}

TKVXPtr<IKVXPinnedCerts> GetPinnedCertificates() {
  std::lock_guard lock(GPinnedCertsLock);
  return GPinnedCerts;
}

void SetPinnedCertificates(TKVXPtr<IKVXPinnedCerts> APinnedCerts) {
  // Declared before the lock guard, so the previous store is released after the mutex is unlocked,
  // and its destructor never runs under GPinnedCertsLock.
  TKVXPtr<IKVXPinnedCerts> old;  // released after the lock
  std::lock_guard lock(GPinnedCertsLock);
  old = std::exchange(GPinnedCerts, std::move(APinnedCerts));
}

void LoadPinnedCertificates() {
  // Loaded completely before publication, so readers never see a half-built store.
  auto pins = MakeKVX<TKVXPinnedCerts>(PinnedCertsDir());
  pins->LoadCerts();
  SetPinnedCertificates(pins);
}

}  // namespace kvx
