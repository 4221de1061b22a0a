/*
 * Sends one REST call on the calling thread and turns its outcome into a typed response. Execute
 * builds the URL from the base URI, the filled path placeholders and the query. It then sets up a
 * fresh HTTP client with proxy, content type and headers, and adds the bearer token when the call
 * is managed. After the send by verb, the answer is read through the same two steps that
 * ReadResponse uses. The connect infos' token store is the only shared state; each use takes and
 * releases its lock through TRestStoreLock, never across the exchange.
 */
#include "rest/engine/KVXRESTEngineImpl.h"

#include "comm/proxy/KVXProxyManagerREST.h"
#include "config/credentials/KVXConnectInfos.h"
#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXUriUtils.h"
#include "rest/REST.CommonUtils.Impl.h"
#include "rest/dto/REST.VCC.Impl.h"
#include "rest/json/KVXJX2Reader.h"
#include "rest/json/KVXJX2Writer.h"

namespace kvx {
namespace {

// The caller's lock of the token store, released on every way out.
class TRestStoreLock {
 public:
  // Locks in the constructor and unlocks in the destructor, and cannot be copied, so each lock is
  // released once, on return or on an exception.
  explicit TRestStoreLock(IKVXRESTConnectInfos& AStore) : FStore(AStore) { FStore.Lock(); }
  ~TRestStoreLock() { FStore.Unlock(); }
  TRestStoreLock(const TRestStoreLock&) = delete;
  TRestStoreLock& operator=(const TRestStoreLock&) = delete;

 private:
  IKVXRESTConnectInfos& FStore;
};

// KVX_ASSERT checks that the connect infos have a REST store; callers dereference the result
// without another check.
TKVXPtr<IKVXRESTConnectInfos> RestStoreOf(IKVXConnectInfos& AConnectInfos) {
  TKVXPtr<IKVXRESTConnectInfos> store = AConnectInfos.GetREST();
  KVX_ASSERT(store, "reststore");
  return store;
}

// Nil infos count as managed, so a call is unmanaged only when an infos object has Managed false.
bool RestManaged(const TKVXPtr<IKVXJX2RequestInfos>& AInfos) {
  return !AInfos || AInfos->GetManaged().AsBoolean();
}

// Only a to z change; every other byte passes as is, so the case-blind match is ASCII only.
char RestUpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Every occurrence of AFind in AText, in ASCII case, replaced by AReplacement (not searched again).
void RestReplaceAllIgnoringCase(std::string& AText, std::string_view AFind,
                                std::string_view AReplacement) {
  // An empty AFind would match at every position without advancing i, so the function returns
  // before the loop.
  if (AFind.empty()) return;
  std::string out;
  size_t i = 0;
  while (i < AText.size()) {
    // At a match, the replacement goes to out and i skips the whole match, so replaced text is
    // never searched again. Example: "/a/{ID}/{id}" with "{id}" and "7" gives "/a/7/7".
    if (AText.size() - i >= AFind.size() &&
        std::equal(AFind.begin(), AFind.end(), AText.begin() + std::ptrdiff_t(i),
                   [](char a, char b) { return RestUpperAscii(a) == RestUpperAscii(b); })) {
      out += AReplacement;
      i += AFind.size();
    } else {
      out += AText[i++];
    }
  }
  AText = std::move(out);
}

// The base URI and APath are joined as they stand, with no slash added. Placeholders are filled
// next, and the query is appended last.
std::string RestCallURL(IKVXJX2RequestInfos& ASvcInfo, const TKVXPtr<IKVXJX2RequestInfos>& AReqInfo,
                        const std::string& APath) {
  std::string url = ASvcInfo.GetBaseURI().ToString() + APath;
  if (!AReqInfo) return url;
  if (const TKVXPtr<IJX2StrValueDic> path = AReqInfo->GetPath())
    for (int i = 0; i < path->GetCount(); ++i)
      RestReplaceAllIgnoringCase(url, "{" + path->GetKey(i) + "}",
                                 RestEncodePathSegment(path->GetItem(i).ToString()));
  // Pairs follow the dictionary's order and are joined by "&". Keys go in as given and only values
  // are encoded. With no pairs, no "?" is added.
  std::string query;
  if (const TKVXPtr<IJX2StrValueDic> items = AReqInfo->GetQuery())
    for (int i = 0; i < items->GetCount(); ++i) {
      if (!query.empty()) query += '&';
      query += items->GetKey(i) + "=" + RestEncodeQueryValue(items->GetItem(i).ToString());
    }
  if (!query.empty()) url += "?" + query;
  return url;
}

// Takes the store lock itself, so a caller must not already hold it. A store without tokens gets
// an empty token object, which yields "Bearer " with nothing after it.
std::string RestSessionBearer(IKVXRESTConnectInfos& AStore) {
  TRestStoreLock lock(AStore);
  TKVXPtr<IUserToken> tokens = AStore.GetTokens();
  if (!tokens) {
    tokens = MakeKVX<TUserToken>();
    AStore.SetTokens(tokens);
  }
  const std::string session = tokens->GetsessionToken().AsString();
  constexpr std::string_view KPrefix = "jwt:";
  std::string bearer;
  // Drops every occurrence of "jwt:", not only a leading one. Example: "jwt:abc" gives "Bearer
  // abc".
  for (size_t i = 0; i < session.size();) {
    if (session.compare(i, KPrefix.size(), KPrefix) == 0) {
      i += KPrefix.size();
    } else {
      bearer += session[i++];
    }
  }
  return "Bearer " + bearer;
}

// Skips entries whose name or value text is empty; nil AEntries adds nothing.
void AddRestHeaders(TKVXHttpHeaders& AHeaders, const TKVXPtr<IJX2StrValueDic>& AEntries) {
  if (!AEntries) return;
  for (int i = 0; i < AEntries->GetCount(); ++i) {
    const std::string& name = AEntries->GetKey(i);
    const std::string value = AEntries->GetItem(i).ToString();
    if (!name.empty() && !value.empty()) AHeaders.Add(name, value);
  }
}

// Trims control characters and spaces (bytes up to ' ') from both ends and uppercases ASCII, so "
// post\n" becomes "POST".
std::string RestVerb(std::string_view AVerb) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!AVerb.empty() && blank(AVerb.front())) AVerb.remove_prefix(1);
  while (!AVerb.empty() && blank(AVerb.back())) AVerb.remove_suffix(1);
  std::string verb(AVerb);
  for (char& c : verb) c = RestUpperAscii(c);
  return verb;
}

void SendRestVerb(TKVXProxyManagerREST& AHttp, const std::string& AVerb, const std::string& AURL,
                  const std::string& ABody, std::string& AContent) {
  // Only PATCH, POST and PUT send ABody, and HEAD leaves AContent empty. Any other verb throws,
  // and Execute turns that into status -1 with this message.
  if (AVerb == "GET")
    AHttp.Get(AURL, AContent);
  else if (AVerb == "DELETE")
    AHttp.Delete(AURL, AContent);
  else if (AVerb == "HEAD")
    AHttp.Head(AURL);
  else if (AVerb == "OPTIONS")
    AHttp.Options(AURL, AContent);
  else if (AVerb == "TRACE")
    AHttp.Trace(AURL, AContent);
  else if (AVerb == "PATCH")
    AHttp.Patch(AURL, ABody, AContent);
  else if (AVerb == "POST")
    AHttp.Post(AURL, ABody, AContent);
  else if (AVerb == "PUT")
    AHttp.Put(AURL, ABody, AContent);
  else
    throw EKVXException::CreateFmt("REST: Verb %s is not implemented", AVerb);
}

// A new response read from AText, or an empty one when the text does not read.
TKVXPtr<TKVXJX2Response> NewRestResponse(TRestEngine::TNewResponse ANew, std::string_view AText,
                                         const TKVXPtr<IKVXJX2RequestInfos>& AReqInfo) {
  // When the text does not read, a fresh object replaces the partly filled one, so no half-read
  // members remain.
  TKVXPtr<TKVXJX2Response> result = ANew();
  if (!JX2DeserializeInto(AText, *result)) result = ANew();
  if (AReqInfo) result->GetInfos()->SetRequest(TKVXPtr<IJX2>(AReqInfo));
  return result;
}

void SetRestOutcome(TKVXJX2Response& AResult, int AStatus, const std::string& AStatusLine,
                    std::string ABody, const TKVXPtr<IKVXConnectInfos>& AConnectInfos) {
  const TKVXPtr<IKVXJX2ResponseInfos> infos = AResult.GetInfos();
  // Only 200 to 299 count as success; for example, 204 succeeds and 304 does not.
  const bool success = AStatus >= 200 && AStatus <= 299;
  infos->SetSuccess(success);
  infos->SetStatusCode(AStatus);
  infos->SetStatusText(AStatusLine);
  // The error body is parsed only for a failed status. If it does not read, RestExceptionData
  // stays unset.
  if (!success)
    if (const TKVXPtr<TRestException> detail = JX2Deserialize<TRestException>(ABody))
      infos->SetRestExceptionData(detail->Getexception());
  infos->SetBody(std::move(ABody));
  // Tokens are stored only for a successful call with connect infos whose response type supports
  // IUserToken.
  if (!success || !AConnectInfos) return;
  const TKVXPtr<IUserToken> token = Supports<IUserToken>(TKVXPtr<IJX2>(&AResult));
  if (!token) return;
  const TKVXPtr<IKVXRESTConnectInfos> store = RestStoreOf(*AConnectInfos);
  TRestStoreLock lock(*store);
  // Under the store lock, stores the day count and JX2Clone's result of the token, not the
  // response object the caller receives.
  store->SetLastUpdate(LocalDayCountNow());
  store->SetTokens(JX2Clone(token));
}

}  // namespace

std::string RestEncodePathSegment(std::string_view AValue) {
  // These are encoded whole because PercentEncode keeps ".", and bare they would act as dot
  // segments.
  if (AValue == ".") return "%2E";
  if (AValue == "..") return "%2E%2E";
  return PercentEncode(AValue, "-._~!$&'()*+,;=:@");
}

// Only unreserved characters stay; "&", "=", "+" and "#" are encoded, so a value cannot split the
// query.
std::string RestEncodeQueryValue(std::string_view AValue) { return PercentEncode(AValue, "-._~"); }

bool TRestEngine::ValidateSessionToken(const TKVXPtr<IKVXJX2RequestInfos>& ASvcInfo,
                                       const TKVXPtr<IKVXJX2RequestInfos>& AReqInfo,
                                       const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                       const TKVXPtr<IKVXProxySettingsRetriever>&) {
  // Without connect infos there is no store, so the call goes out without a token.
  if (!AConnectInfos) return false;
  const TKVXPtr<IKVXRESTConnectInfos> store = RestStoreOf(*AConnectInfos);
  TRestStoreLock lock(*store);
  // Under the lock, gives the store a token object even when the call turns out unmanaged.
  if (!store->GetTokens()) store->SetTokens(MakeKVX<TUserToken>());
  return RestManaged(ASvcInfo) && RestManaged(AReqInfo);
}

TKVXPtr<TKVXJX2Response> TRestEngine::ReadResponse(TNewResponse ANew, int AStatus,
                                                   const std::string& AStatusLine,
                                                   std::string ABody,
                                                   const TKVXPtr<IKVXJX2RequestInfos>& AReqInfo,
                                                   const TKVXPtr<IKVXConnectInfos>& AConnectInfos) {
  TKVXPtr<TKVXJX2Response> result = NewRestResponse(ANew, ABody, AReqInfo);
  SetRestOutcome(*result, AStatus, AStatusLine, std::move(ABody), AConnectInfos);
  return result;
}

TKVXPtr<TKVXJX2Response> TRestEngine::Execute(
    TNewResponse ANew, const std::string& AVerb, const std::string& APath,
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, const TKVXPtr<IKVXJX2RequestInfos>& ASvcInfo,
    const TKVXPtr<IKVXJX2RequestInfos>& AReqInfo, const std::string& AContentType,
    const TKVXPtr<IJX2>& AReq, const TKVXPtr<IKVXProxySettingsRetriever>& AProxyRetriever) {
  // The one check that raises: without service infos there is no base URI.
  if (!ASvcInfo) throw EKVXException("REST: a call needs its service infos");
  const std::string url = RestCallURL(*ASvcInfo, AReqInfo, APath);

  // Each call gets a new client, so concurrent calls share no connection.
  auto http = MakeKVX<TKVXProxyManagerREST>();
  http->SetProxySettings(AProxyRetriever);
  TKVXHttpRequest& request = http->Request();
  request.ContentType = AContentType;
  request.UserAgent = UserAgentText;
  request.AcceptEncoding = AcceptEncodingText;
  // The store lock is taken and released inside each helper and is not held while the request is
  // sent.
  if (ValidateSessionToken(ASvcInfo, AReqInfo, AConnectInfos, AProxyRetriever))
    request.CustomHeaders.Add("Authorization", RestSessionBearer(*RestStoreOf(*AConnectInfos)));
  // Service headers go in before the request's own headers.
  AddRestHeaders(request.CustomHeaders, ASvcInfo->GetHeaders());
  if (AReqInfo) AddRestHeaders(request.CustomHeaders, AReqInfo->GetHeaders());
  // The body is serialized for every verb, though SendRestVerb uses it only for PATCH, POST and
  // PUT.
  const std::string body = JX2Serialize(AReq);

  TKVXPtr<TKVXJX2Response> result;
  // Everything from the send to the token storing is caught, so transport errors, an unknown verb
  // and read failures all come back as a response.
  try {
    std::string content;
    SendRestVerb(*http, RestVerb(AVerb), url, body, content);
    result = NewRestResponse(ANew, content, AReqInfo);
    SetRestOutcome(*result, http->Response().ResponseCode, http->Response().ResponseText,
                   std::move(content), AConnectInfos);
  } catch (const std::exception& e) {
    // If the failure came before a response existed, an empty one is built so the result is never
    // nil. A response made earlier keeps what it had read.
    if (!result) result = NewRestResponse(ANew, {}, AReqInfo);
    const int status = http->Response().ResponseCode;
    // Keeps any positive status the client recorded, otherwise -1. The exception's message
    // replaces the status text.
    result->GetInfos()->SetStatusCode(status > 0 ? status : -1);
    result->GetInfos()->SetStatusText(std::string(e.what()));
  }
  return result;
}

}  // namespace kvx
