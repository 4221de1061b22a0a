#pragma once
// The errors of the HTTP/1.x client and proxy manager. Callers map them by class: connection
// and read time-outs, socket errors by number, a peer that closed, an HTTP error status, and a
// TLS failure with the reason the server's certificate was refused. Any thread.

#include <cstdint>
#include <string>

#include "foundation/reports/KVXIdException.h"

namespace kvx {

class EIdConnectTimeout : public EIdException {
 public:
  EIdConnectTimeout() : EIdException("Connect timed out.") {}
};

class EIdReadTimeout : public EIdException {
 public:
  EIdReadTimeout() : EIdException("Read timed out.") {}
};

// The peer closed the connection where more bytes were expected.
class EIdConnClosedGracefully : public EIdException {
 public:
  EIdConnClosedGracefully() : EIdException("Connection Closed Gracefully.") {}
};

// A failed socket operation: "Socket Error # %d" with the errno value, then its text.
class EIdSocketError : public EIdException {
 public:
  EIdSocketError(int ALastError, const std::string& AText)
      : EIdException("Socket Error # " + std::to_string(ALastError) +
                     (AText.empty() ? std::string() : "\n" + AText)),
        FLastError(ALastError) {}
  int LastError() const { return FLastError; }

 private:
  int FLastError;
};

// An HTTP error status; ErrorMessage is the response body.
class EIdHTTPProtocolException : public EIdException {
 public:
  EIdHTTPProtocolException(int AErrorCode, const std::string& AResponseText,
                           std::string AErrorMessage)
      : EIdException(AResponseText),
        FErrorCode(AErrorCode),
        FErrorMessage(std::move(AErrorMessage)) {}
  int ErrorCode() const { return FErrorCode; }
  const std::string& ErrorMessage() const { return FErrorMessage; }

 private:
  int FErrorCode;
  std::string FErrorMessage;
};

// A response body past the bound its caller set, announced or received, before or after its
// decoding; the connection is closed.
class EIdHTTPBodyTooLarge : public EIdException {
 public:
  explicit EIdHTTPBodyTooLarge(uint64_t AMaximum)
      : EIdException("Response body larger than " + std::to_string(AMaximum) + " bytes"),
        FMaximum(AMaximum) {}
  uint64_t Maximum() const { return FMaximum; }

 private:
  uint64_t FMaximum;
};

// Why a TLS connection failed.
enum class TKVXTLSFailureReason {
  tfrChainOrHost,  // the server's certificate has no trusted chain, is out of date or not its
                   // host's
  tfrPinMismatch,  // the host's pinned certificate is another one
  tfrOther,        // protocol, version or transport failure
};

class EIdOSSLUnderlyingCryptoError : public EIdException {
 public:
  EIdOSSLUnderlyingCryptoError(const std::string& AMessage, TKVXTLSFailureReason AReason)
      : EIdException(AMessage), FReason(AReason) {}
  TKVXTLSFailureReason Reason() const { return FReason; }

 private:
  TKVXTLSFailureReason FReason;
};

// Digest challenges naming another algorithm than MD5.
class EIdInvalidAlgorithm : public EIdException {
 public:
  EIdInvalidAlgorithm()
      : EIdException(
            "Unsupported hash algorithm. This implementation supports only MD5 encoding.") {}
};

}  // namespace kvx
