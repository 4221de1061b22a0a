/*
 * Builds and prepares the SOAP port type that one client calls through. SetServicePort joins the
 * server address to the getter's relative path, then makes and stores the port type under a
 * process-wide lock. PrepareCall hands that port type back to the caller. When the port type
 * supports IKVXSoapInvoker, it first copies the proxy settings and the three time-outs into its
 * transport, and it attaches credentials when asked. The destructor drops the port type under the
 * same lock, so making and dropping port types never overlap between helpers.
 */
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

#include <mutex>

#include "config/legacy/KVXProxySettings.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXCoInitialize.h"
#include "webservices/soap/KVXSoapPortType.h"

namespace kvx {
namespace {

// Serialises the making and dropping of port types across all SOAP helpers.
std::mutex& SoapClientLock() {
  // A function-local static, so the lock is built on first use, whatever order other files'
  // statics start in.
  static std::mutex lock;
  return lock;
}

// Strips leading and trailing spaces and tabs only. For "  host\t", b is 2 and the last non-blank
// is 5, so substr(2, 4) gives "host"; a string of only blanks gives an empty string.
std::string TrimSpaceTab(std::string AText) {
  const size_t b = AText.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return AText.substr(b, AText.find_last_not_of(" \t") - b + 1);
}

}  // namespace

TKVXSoapWebServiceHelper::TKVXSoapWebServiceHelper(
    TKVXPtr<IKVXWebServiceAuthentication> AAuthenticator,
    TKVXPtr<IKVXWebServicePortTypeGetter> AWebServicePortTypeGetter)
    : FAuthenticator(std::move(AAuthenticator)),
      FServicePortTypeGetter(std::move(AWebServicePortTypeGetter)) {
  KVX_ASSERT(FServicePortTypeGetter, "g");
}

TKVXSoapWebServiceHelper::~TKVXSoapWebServiceHelper() {
  // Releasing the port type under the lock keeps its destruction from overlapping another helper
  // making or dropping one.
  std::lock_guard lock(SoapClientLock());
  FServicePortType = nullptr;
}

void TKVXSoapWebServiceHelper::SetServicePort(const std::string& AWSDL) {
  // No separator is added, so AWSDL must end where the getter's relative path can follow directly.
  FWSDLLocation = AWSDL + FServicePortTypeGetter->GetWSDL();
  TKVXPtr<IKVXInterface> port;
  {
    std::lock_guard lock(SoapClientLock());
    port = FServicePortTypeGetter->GetServicePortType(false, FWSDLLocation);
    FServicePortType = port;
  }
}

void TKVXSoapWebServiceHelper::SetProxySettingsRetriever(
    const TKVXPtr<IKVXProxySettingsRetriever>& AProxySettingsRetriever) {
  FProxySettingsRetriever = AProxySettingsRetriever;
}

TKVXPtr<IKVXProxySettingsRetriever> TKVXSoapWebServiceHelper::GetProxySettingsRetriever() {
  return FProxySettingsRetriever;
}

TKVXPtr<IKVXInterface> TKVXSoapWebServiceHelper::PrepareCall(
    const TKVXGuid& AServicePortTypeIID, TKVXPtr<IKVXInterface>& AServicePortType,
    bool AAuthenticate) {
  (void)AServicePortTypeIID;  // the caller's Supports checks the interface
  // The out parameter is filled before any check, so on a nullptr result the caller also sees an
  // empty port type.
  AServicePortType = FServicePortType;
  if (!AServicePortType) return nullptr;
  TKVXPtr<IKVXInterface> guard = NewAutoCoInitializer();
  if (auto invoker = Supports<IKVXSoapInvoker>(FServicePortType)) {
    TKVXSoapTransportSettings& t = invoker->Transport();
    if (FProxySettingsRetriever) {
      if (TKVXPtr<IKVXProxySettings> settings =
              FProxySettingsRetriever->ProxySettingsForURL(FWSDLLocation)) {
        t.ProxyUsername = settings->GetLogin();
        t.ProxyPassword = TKVXSecureString::FromString(settings->GetPassword());
        const std::string host = TrimSpaceTab(settings->GetProxy());
        // A proxy is used only with a non-blank host and a positive port; otherwise host and port
        // are cleared, while user name, password and bypass are still copied.
        const bool useProxy = !host.empty() && settings->GetPort() > 0;
        t.ProxyHost = useProxy ? host : std::string();
        t.ProxyPort = useProxy ? settings->GetPort() : 0;
        t.ProxyBypass = settings->GetProxyByPass();
      }
    }
    t.ConnectTimeout = FConnectTimeout;
    t.SendTimeout = FSendTimeout;
    t.ReceiveTimeout = FReceiveTimeout;
  }
  if (AAuthenticate && FAuthenticator) FAuthenticator->Authenticate(FServicePortType);
  // A null result tells the caller not to call. Otherwise the caller holds the returned value
  // during the call: the CoInitialize guard, or the port type itself when no guard was made.
  return guard ? guard : TKVXPtr<IKVXInterface>(FServicePortType);
}

}  // namespace kvx
