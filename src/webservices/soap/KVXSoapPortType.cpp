/*
 * Sends one SOAP request and turns the reply into a parsed document or an exception. Call builds
 * the envelope with the pending one-shot header, wipes the arguments and header, and passes the
 * text through ReplacePasswordPlaceholder. It then posts it with Post, which sets up proxy,
 * timeouts and no redirects, and gives the body to ReadSoapReply. ReadSoapReply keeps the parsed
 * document in a TKVXSoapReply so that the response node stays valid, and turns a Fault into
 * ERemotableException. Request, header, reply and error texts are zeroed once used, including when
 * an exception leaves early.
 */
#include "webservices/soap/KVXSoapPortType.h"

#include <cstring>

#include "comm/http/KVXIdExceptions.h"
#include "comm/proxy/KVXProxyListText.h"
#include "comm/proxy/KVXProxyManager.h"
#include "config/credentials/KVXNoPasswordInSoap.h"
#include "config/credentials/KVXRequestStream.h"
#include "foundation/text/KVXUrlBase.h"
#include "webservices/KVXWebServicesConfig.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/soap/KVXXmlDocument.h"

namespace kvx {

// Response points into Doc, so it is valid only while this reply lives; it stays nullptr when the
// Body holds no element.
struct TKVXSoapReply {
  TKVXXmlDoc Doc;
  const xmlNode* Response = nullptr;
};

void TKVXSoapReplyDeleter::operator()(TKVXSoapReply* AReply) const noexcept { delete AReply; }

namespace {

constexpr const char* KSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* KWsseNs =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr const char* KWsuNs =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

// Zeroes the bytes before clearing, because clear alone leaves the old characters in the string's
// buffer.
void Wipe(std::string& AText) noexcept {
  if (!AText.empty()) std::memset(AText.data(), 0, AText.size());
  AText.clear();
}

// Wipes the referenced string when the scope ends, also when an exception unwinds it.
struct TWipe {
  std::string& Text;
  ~TWipe() { Wipe(Text); }
};

// The fault's detail element as a document of its own, its namespaces declared in it.
std::string DetailXml(const xmlNode* ADetail) {
  if (!ADetail) return {};
  TKVXXmlDoc doc(xmlNewDoc(BAD_CAST "1.0"));
  // A deep copy (last argument 1), so the whole detail subtree moves into the new document.
  xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(ADetail), doc.get(), 1);
  if (!copy) return {};
  xmlDocSetRootElement(doc.get(), copy);
  xmlReconciliateNs(doc.get(), copy);
  xmlBuffer* buffer = xmlBufferCreate();
  std::string text;
  if (buffer && xmlNodeDump(buffer, doc.get(), copy, 0, 0) >= 0)
    text.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                size_t(xmlBufferLength(buffer)));
  if (buffer) {
    // The serialized detail is zeroed before the buffer is freed, like the other reply texts.
    std::memset(const_cast<xmlChar*>(xmlBufferContent(buffer)), 0, size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
  }
  return text;
}

// True when the URL's host matches one entry of the bypass list; an empty list or an unparsable
// URL gives false, so the proxy is used.
bool HostBypassed(const std::string& AURL, const std::string& ABypass) {
  if (ABypass.empty()) return false;
  std::string host;
  try {
    host = TIdURI(AURL).Host;
  } catch (const EIdURIException&) {
    return false;
  }
  size_t start = 0;
  // Using <= lets the last entry (or an empty trailing one after "a.com;") be read; after the last
  // entry end equals the size, so start becomes size+1 and the loop stops.
  while (start <= ABypass.size()) {
    size_t end = ABypass.find_first_of(";,", start);
    if (end == std::string::npos) end = ABypass.size();
    std::string mask = ABypass.substr(start, end - start);
    while (!mask.empty() && mask.front() == ' ') mask.erase(0, 1);
    while (!mask.empty() && mask.back() == ' ') mask.pop_back();
    // "<local>" matches any host without a dot; an empty entry (as in "a;;b") matches nothing.
    if (mask == "<local>" ? host.find('.') == std::string::npos
                          : (!mask.empty() && MatchesMask(host, mask, true)))
      return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

TKVXSoapReplyPtr ReadSoapReply(std::string_view AXml) {
  TKVXSoapReplyPtr reply(new TKVXSoapReply);
  reply->Doc = ParseUntrustedXml(AXml);
  if (!reply->Doc)
    throw EKVXSoapReplyError(
        EKVXException::CreateFmt("The reply is no XML document (%d bytes)", int(AXml.size())));
  const xmlNode* envelope = xmlDocGetRootElement(reply->Doc.get());
  const xmlNode* body =
      XmlIsElement(envelope, "Envelope") ? XmlFirstChildElement(envelope, "Body") : nullptr;
  if (!body) throw EKVXSoapReplyError("The reply is no SOAP envelope");
  // The first element child of Body; text and comment nodes before it are skipped, and an empty
  // Body leaves it null.
  const xmlNode* first = body->children;
  while (first && first->type != XML_ELEMENT_NODE) first = first->next;
  // Only a Fault as the first element raises; faultstring, detail and faultcode are read by local
  // name, and any missing one gives empty text.
  if (XmlIsElement(first, "Fault")) {
    const std::string faultString = XmlElementText(XmlFirstChildElement(first, "faultstring"));
    const std::string faultCode = XmlElementText(XmlFirstChildElement(first, "faultcode"));
    throw ERemotableException(faultString, DetailXml(XmlFirstChildElement(first, "detail")),
                              faultCode);
  }
  reply->Response = first;
  return reply;
}

TKVXSoapNode SoapReplyResponse(const TKVXSoapReply& AReply) {
  return TKVXSoapNode(AReply.Response);
}

TKVXSoapPortType::TKVXSoapPortType(std::string AURL) { FTransport.URL = std::move(AURL); }

TKVXSoapPortType::~TKVXSoapPortType() { Wipe(FNextHeader); }

void TKVXSoapPortType::SendHeader(std::string AHeaderXml) {
  Wipe(FNextHeader);
  FNextHeader = std::move(AHeaderXml);
}

TKVXSoapNode TKVXSoapPortType::ResponseNode(const TKVXSoapReply& AReply) {
  return SoapReplyResponse(AReply);
}

std::string TKVXSoapPortType::BuildEnvelope(const char* AOperation,
                                            std::string_view AArgumentsXml) {
  const TKVXWebServiceNamespaces ns = GetWebServiceNamespaces();
  std::string xml;
  xml.reserve(1024 + AArgumentsXml.size() + FNextHeader.size());
  xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  xml += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
  xml += KSoapEnvelopeNs;
  xml += "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
  // Declared through the writer so the URIs are attribute-escaped; the prefixes come from
  // TKVXSoapWriter::Prefix, which must match the ones the request content uses.
  const std::pair<TSoapNs, const std::string*> declared[] = {{TSoapNs::Service, &ns.Service},
                                                             {TSoapNs::Data, &ns.Data},
                                                             {TSoapNs::Type, &ns.Type},
                                                             {TSoapNs::Model, &ns.Model}};
  TKVXSoapWriter attrs;
  for (const auto& [kind, uri] : declared)
    attrs.Attribute(std::string("xmlns:") + std::string(TKVXSoapWriter::Prefix(kind)),
                    TSoapNs::None, *uri);
  xml += attrs.Out();
  xml += " xmlns:wsse=\"";
  xml += KWsseNs;
  xml += "\" xmlns:wsu=\"";
  xml += KWsuNs;
  xml += "\">";
  if (!FNextHeader.empty()) {
    xml += "<SOAP-ENV:Header>";
    xml += FNextHeader;
    xml += "</SOAP-ENV:Header>";
  }
  // The operation element is always in the Service namespace, whose prefix Prefix gives as ns1.
  xml += "<SOAP-ENV:Body><ns1:";
  xml += AOperation;
  // With no arguments the operation is written self-closing, e.g. <ns1:op/>.
  xml += AArgumentsXml.empty() ? "/>" : ">";
  if (!AArgumentsXml.empty()) {
    xml += AArgumentsXml;
    xml += "</ns1:";
    xml += AOperation;
    xml += ">";
  }
  xml += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
  return xml;
}

TKVXSoapReplyPtr TKVXSoapPortType::Call(const char* AOperation, std::string& AArgumentsXml) {
  // The envelope is built before FNextHeader is wiped because it copies the header. Wiping right
  // after makes the header one-shot even when the post fails.
  std::string envelope = BuildEnvelope(AOperation, AArgumentsXml);
  Wipe(AArgumentsXml);
  Wipe(FNextHeader);  // the header goes with this request only
  // The copies of the envelope in the stream and in envelope are each wiped as soon as the next
  // form exists.
  std::unique_ptr<TKVXRequestStream> stream = std::make_unique<TKVXMemoryRequestStream>(envelope);
  Wipe(envelope);
  stream = ReplacePasswordPlaceholder(std::move(stream));
  std::string body(static_cast<TKVXMemoryRequestStream&>(*stream).Content());
  WipeStream(*stream);
  stream.reset();
  TWipe wipeBody{body};
  std::string answer = Post(body);
  TWipe wipeAnswer{answer};
  // Checked again here so that a larger reply is never parsed, whatever limit the transport
  // applied.
  if (answer.size() > KVXMaxXmlReplyBytes)
    throw EKVXSoapReplyError(EKVXException::CreateFmt(
        "The reply of %d bytes is larger than the limit", int(answer.size())));
  return ReadSoapReply(answer);
}

std::string TKVXSoapPortType::Post(const std::string& ABody) {
  auto http = MakeKVX<TKVXProxyManager>();
  // The helper resolved the proxy for this endpoint: no other retriever may change it.
  http->SetProxySettings(nullptr);
  auto& proxy = http->ProxyParams();
  // The proxy is used only with a host, a positive port and an endpoint host outside the bypass
  // list; otherwise the call goes direct.
  if (!FTransport.ProxyHost.empty() && FTransport.ProxyPort > 0 &&
      !HostBypassed(FTransport.URL, FTransport.ProxyBypass)) {
    proxy.ProxyServer = FTransport.ProxyHost;
    proxy.ProxyPort = FTransport.ProxyPort;
  } else {
    proxy.ProxyServer.clear();
    proxy.ProxyPort = 0;
  }
  proxy.ProxyUsername = FTransport.ProxyUsername;
  proxy.ProxyPassword = FTransport.ProxyPassword;
  http->ConnectTimeout = FTransport.ConnectTimeout;
  http->ReadTimeout = FTransport.ReceiveTimeout;
  http->MaxResponseBytes = KVXMaxXmlReplyBytes;  // a fault's body included
  // The envelope goes to its endpoint unchanged: a redirect is a failed call with its status,
  // never a post (with the security header) elsewhere.
  http->HandleRedirects = false;
  // Only a lowercase "https:" prefix at the very start counts as secured.
  http->SetSecuredState(FTransport.URL.rfind("https:", 0) == 0);
  http->Request().ContentType = "text/xml; charset=utf-8";
  http->Request().CustomHeaders.Set("SOAPAction", "\"\"");
  std::string answer;
  try {
    http->Post(FTransport.URL, ABody, answer);
  } catch (const EIdHTTPProtocolException& e) {
    std::string errorBody = e.ErrorMessage();
    TWipe wipe{errorBody};
    // A fault travels with an error status (500); anything else is a transport failure.
    if (e.ErrorCode() >= 400 && !errorBody.empty() && errorBody.size() <= KVXMaxXmlReplyBytes) {
      // Parsing the error body tells a SOAP fault, which is rethrown as is, from any other error.
      // A body that is no SOAP envelope, or an envelope without a Fault, ends as
      // ESOAPHTTPException with the status.
      try {
        ReadSoapReply(errorBody);
      } catch (const ERemotableException&) {
        throw;
      } catch (const EKVXSoapReplyError&) {
      }
    }
    throw ESOAPHTTPException(e.what(), e.ErrorCode());
  } catch (const EIdConnClosedGracefully& e) {
    throw ESOAPHTTPException(e.what(), 0);
  }
  return answer;
}

}  // namespace kvx
