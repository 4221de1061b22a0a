// The REST engine's response step without sockets: byte 0 picks the response type (the token,
// which the store keeps, a data object with every field kind, or the bare response), bytes 1 and
// 2 the status, the rest is the body. The outcome must follow the status alone, the body must be
// kept unchanged, an error detail only come with a failure, the members read as reading the body
// by itself reads them, and the tokens be stored, as a clone, exactly for a successful token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "KVXJX2TestFamily.h"
#include "config/credentials/KVXConnectInfos.h"
#include "rest/dto/REST.VCC.Impl.h"
#include "rest/engine/KVXRESTEngineImpl.h"
#include "rest/json/KVXJX2Reader.h"
#include "rest/json/KVXJX2Writer.h"

namespace {

using namespace kvx;

struct TResponseShape {
  TRestEngine::TNewResponse New;
  std::string (*ReadAlone)(const std::string&);  // the body read by itself, written again
  bool Token;
};

template <class T>
std::string ReadAlone(const std::string& ABody) {
  TKVXPtr<T> object = JX2Deserialize<T>(ABody);
  return JX2Serialize(TKVXPtr<IJX2>(object ? object : MakeKVX<T>()));
}

template <class T>
constexpr TResponseShape Shape(bool AToken) {
  return {&TRestEngine::NewResponse<T>, &ReadAlone<T>, AToken};
}

constexpr TResponseShape KShapes[] = {Shape<TUserToken>(true), Shape<test::TJX2TestAllDto>(false),
                                      Shape<TKVXJX2Response>(false)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const TResponseShape& shape = KShapes[data[0] % std::size(KShapes)];
  const int status = 100 + (data[1] << 8 | data[2]) % 500;
  const std::string body(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::string line = "HTTP/1.1 " + std::to_string(status) + " Reason";
  auto connect = NewConnectInfos();
  auto request = TKVXPtr<IKVXJX2RequestInfos>(MakeKVX<TKVXJX2RequestInfos>());

  auto result = TRestEngine::ReadResponse(shape.New, status, line, body, request, connect);
  if (!result || !result->GetInfos()) std::abort();
  auto infos = result->GetInfos();
  const bool success = status >= 200 && status <= 299;
  if (infos->GetSuccess() != TValue(success) || infos->GetStatusCode() != TValue(status) ||
      infos->GetStatusText() != TValue(line) || infos->GetBody() != TValue(body) ||
      infos->GetRequest() != TKVXPtr<IJX2>(request))
    std::abort();
  if (success && infos->GetRestExceptionData()) std::abort();
  if (JX2Serialize(TKVXPtr<IJX2>(result)) != shape.ReadAlone(body)) std::abort();

  auto store = connect->GetREST();
  const TKVXPtr<IUserToken> stored = store->GetTokens();
  if (bool(stored) != (success && shape.Token) || (store->GetLastUpdate() > 0) != bool(stored))
    std::abort();
  if (stored && (stored == Supports<IUserToken>(TKVXPtr<IJX2>(result)) ||
                 JX2Serialize(TKVXPtr<IJX2>(stored)) != JX2Serialize(TKVXPtr<IJX2>(result))))
    std::abort();
  return 0;
}
