#pragma once
// Server certificates accepted once per host for the life of the process, so that a later
// handshake with the same certificate skips the chain check. Never persisted. Any thread.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXValidCertificate : public virtual IKVXInterface {
 public:
  virtual const uint8_t* GetCertBuf() = 0;
  virtual int GetSize() = 0;
};

class IKVXValidatedCertCache : public virtual IKVXInterface {
 public:
  // Replaces the host's entry by a copy of the DER bytes.
  virtual void StoreCertValidated(const std::string& AHostname, std::span<const uint8_t> ACert) = 0;
  // True when the host's entry holds exactly these bytes; differences are logged.
  virtual bool IsCertValid(const std::string& AHostname, std::span<const uint8_t> ACert) = 0;
  virtual void Clear() = 0;
};

// The process's cache; host names are compared in NormalizeCertHostName form.
TKVXPtr<IKVXValidatedCertCache> GetValidatedCertCache();

}  // namespace kvx
