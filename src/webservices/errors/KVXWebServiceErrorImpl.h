#pragma once
// The error object of a failed call, built from its exception (thread: KVXWebServiceError.h).

#include "webservices/errors/KVXWebServiceError.h"

namespace kvx {

class TKVXWebServiceErrorImpl : public TKVXInterfacedObject, public virtual IKVXWebServiceError {
 public:
  // Maps AException by class to message, class, flags and code; nullptr leaves them empty.
  explicit TKVXWebServiceErrorImpl(const std::exception* AException);
  explicit TKVXWebServiceErrorImpl(const std::exception& AException)
      : TKVXWebServiceErrorImpl(&AException) {}
  TKVXWebServiceErrorImpl(std::string AMessage, std::string AClass, bool AIsNetworkException,
                          bool AIsAuthenticationException, int32_t AExceptionJsonCode);

  TKVXPtr<IKVXCloneable> Clone() override;
  std::string GetExceptionMsg(bool ATranslateContext) override;
  int32_t GetExceptionJSonCode() override { return FExceptionJsonCode; }
  std::string GetExceptionClass() override { return FExceptionClass; }
  bool IsNetworkException() override { return FIsNetworkException; }
  // The stored flag, or a server exception class "AuthenticationFailedException" in any case.
  bool IsAuthenticationException() override;

 private:
  void MapRemotable(const class ERemotableException& E);
  void MapSOAPHTTP(const class ESOAPHTTPException& E);
  void MapOther(const std::exception& E);

  std::string FExceptionMsg;
  std::string FExceptionClass;
  bool FIsNetworkException = false;
  bool FIsAuthenticationException = false;
  int32_t FExceptionJsonCode = -1;
};

class TKVXWebServiceErrorFactoryImpl : public TKVXInterfacedObject,
                                       public virtual IKVXWebServiceErrorFactory {
 public:
  TKVXPtr<IKVXWebServiceError> CreateWebServiceError(const std::exception* AException) override {
    return MakeKVX<TKVXWebServiceErrorImpl>(AException);
  }
};

}  // namespace kvx
