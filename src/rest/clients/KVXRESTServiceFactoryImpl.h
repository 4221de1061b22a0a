#pragma once
// The synchronous factory of a REST API client (threads: webservices/KVXWebServiceFactory.h).
// Per call: a REST authentication with no login and the challenge text as its password, a REST
// helper over it for the server address, the client TClient over that helper; then the helper
// gets a new proxy settings retriever and the factory helper the server address (refused: nil).

#include "foundation/reports/KVXUtilsHooks.h"
#include "rest/clients/KVXRESTWebServiceAuthentication.h"
#include "rest/clients/KVXRESTWebServiceHelperImpl.h"
#include "webservices/KVXWebServiceFactoryImpl.h"

namespace kvx {

template <class TClient>
class TKVXRESTServiceFactoryOf : public TKVXAbstractWebServiceFactoryImpl {
 public:
  using TKVXAbstractWebServiceFactoryImpl::TKVXAbstractWebServiceFactoryImpl;

 protected:
  TKVXPtr<IKVXWebService> BuildClientForCall(const std::string&, const TKVXSecureString&,
                                             const std::string&, const std::string& AChallenge,
                                             const std::string& AVMMSAddress) override {
    auto authentication = MakeKVX<TKVXRESTWebServiceAuthentication>(
        std::string(), TKVXSecureString::FromString(AChallenge));
    return MakeKVX<TClient>(MakeKVX<TKVXRESTWebServiceHelper>(
        TKVXPtr<IKVXWebServiceAuthentication>(authentication), AVMMSAddress));
  }
  // Never reached: BuildClientForCall builds the whole client.
  TKVXPtr<IKVXWebService> BuildClient(const TKVXPtr<IKVXWebServiceAuthentication>&) override {
    KVX_ASSERT(false, "rbc");
    return nullptr;
  }
  bool Authenticated() const override { return true; }
};

}  // namespace kvx
