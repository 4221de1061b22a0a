#pragma once
// The chain check on OpenSSL: the process's trust store plus the intermediates this socket was
// given (its memory store). Used by the thread of its layer's connection.

#include "comm/tls/KVXClientSecureLayer.h"

struct stack_st_X509;
struct x509_store_st;

namespace kvx {

class TKVXLinuxPlatformSecureSocket : public TKVXInterfacedObject, public IKVXPlatformSecureSocket {
 public:
  TKVXLinuxPlatformSecureSocket();
  ~TKVXLinuxPlatformSecureSocket() override;

  bool VerifyPeerCert(x509_st* AIdX509, const std::string& AHostname,
                      std::span<const uint8_t> ACert, int ADepth) override;
  int GetLastVerifyError() override { return FLastVerifyError; }

 private:
  x509_store_st* FTrustStore = nullptr;
  stack_st_X509* FMemoryIntermediateStore = nullptr;
  int FLastVerifyError = 0;
};

}  // namespace kvx
