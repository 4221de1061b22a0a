/*
 * Builds the client's application context: it sets the program type and edition, parses the launch
 * parameters into an object the context owns, initializes the TLS library and its pinned
 * certificates, then registers the services under fixed names for later lookup. Some objects come
 * from constructors, others from the container's bindings. The proxy settings cache and the
 * connect infos are each one object passed to several consumers. A failed step raises or fails an
 * assertion.
 */
#include "client/KVXClientApplicationContext.h"

#include <dlfcn.h>

#include <filesystem>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include "comm/proxy/KVXProxyManagerDepsInjecter.h"
#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "comm/tls/KVXPinnedCerts.h"
#include "config/credentials/KVXConnectInfosImpl.h"
#include "config/ini/KVXIniConfig.h"
#include "config/legacy/KVXClientConfig.h"
#include "config/legacy/KVXProxySettingsImpl.h"
#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/di/DIComponentManager.h"
#include "foundation/di/KVXIoC.h"
#include "foundation/logging/KVXLogging.h"
#include "foundation/logging/syslog/KVXSysLog.h"
#include "foundation/mainthread/KVXBus.h"
#include "foundation/object/KVXSingleton.h"
#include "foundation/os/KVXFileSystem.h"
#include "foundation/os/KVXOSTools.h"
#include "foundation/os/KVXPath.h"
#include "foundation/os/KVXStandardOutputWriterImpl.h"
#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "meeting/inmeeting/KVXAudioVideoMeetingSettingsImpl.h"
#include "meeting/services/KVXHelpServiceImpl.h"
#include "meeting/services/KVXUserFeaturesManagerImpl.h"
#include "ui/KVXFullScreenManagerImpl.h"
#include "ui/KVXOSUIToolsImpl.h"

namespace kvx {
namespace {

// A name that is taken already is only logged as a warning, so a duplicate never stops the start.
void Register(const TKVXPtr<IKVXApplicationContext>& AContext, const std::string& AName,
              const TKVXPtr<IKVXInterface>& AObject) {
  if (!AContext->AddContextObject(AName, AObject))
    UtilsLogWarning(nullptr, "Context object %s was registered already", AName);
}

// The folder of the shared object that holds the TLS library's code.
std::string TLSLibraryFolder() {
  // dladdr maps the address of a TLS library function to the shared object that contains it; for
  // lib/libssl.so the result is lib. Without a match or a file name, the program's folder is
  // returned.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&OpenSSL_version_num), &info) && info.dli_fname)
    return std::filesystem::path(info.dli_fname).parent_path().string();
  return ProgramDir();
}

// The launch parameters as an object the context owns and frees.
class TKVXOwnedLaunchParameters : public TKVXClientLaunchParameters, public TKVXObject {};

}  // namespace

TKVXClientLaunchParameters* CreateLaunchParametersContextObject(
    const TKVXPtr<IKVXApplicationContext>& AContext) {
  auto params = std::make_unique<TKVXOwnedLaunchParameters>();
  // The raw pointer is taken before the object is handed to the context, which owns it from then
  // on; it stays valid only while the context keeps the object.
  TKVXClientLaunchParameters* result = params.get();
  const bool added = AContext->AddContextObject("LaunchParameters", params);
  // A second call on the same context finds the name taken, and the assertion fires.
  KVX_ASSERT(added, "lp");
  return result;
}

bool LoadTLSLibrary(std::string& ALoadedFrom, std::string& AVersionText) {
  ALoadedFrom = TLSLibraryFolder();
  // No clean-up at exit: pool workers that end after the exit handlers keep their TLS state.
  if (OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) {
    // ALoadedFrom is set before the attempt, so even on failure the caller can name the folder in
    // its error.
    UtilsLogError(nullptr, "%s", "Failed to load OpenSSL from path: " + ALoadedFrom);
    return false;
  }
  AVersionText = OpenSSL_version(OPENSSL_VERSION);
  UtilsLogInfo(nullptr, "%s",
               fmt::format("OpenSSL loaded from path: {} version_hex={:08X} version={}",
                           ALoadedFrom, OpenSSL_version_num(), AVersionText));
  return true;
}

TKVXPtr<IKVXApplicationContext> CreateClientApplicationContext(
    const std::optional<TKVXParameterList>& AParameters) {
  auto injecter = Supports<IKVXApplicationContextAware>(
      NewApplicationContextInjecter(TKVXProgramKind::pkClient));
  KVX_ASSERT(injecter, "aci");
  TKVXPtr<IKVXApplicationContext> context = injecter->GetApplicationContext();
  FillClientApplicationContext(context, AParameters);
  return context;
}

void FillClientApplicationContext(const TKVXPtr<IKVXApplicationContext>& AContext,
                                  const std::optional<TKVXParameterList>& AParameters) {
  KVX_ASSERT(AContext, "c");
  AContext->SetProgramType(TKVXProgramType::ptVarnel);
  AContext->SetEdition(TKVXEdition::eNone);

  const TKVXPtr<IKVXAudioVideoMeetingSettings> avSettings =
      TKVXSingleton<TKVXAudioVideoMeetingSettings>::GetInstance();
  // The global settings are set before the parameters are parsed, so the switches below change
  // this same singleton.
  SetGlobalAudioVideoMeetingSettings(avSettings);

  TKVXClientLaunchParameters* params = CreateLaunchParametersContextObject(AContext);
  params->ParseParameters(AParameters);
  if (!params->ConfigFileName().empty()) SetUserConfigFile(params->ConfigFileName());
  constexpr auto run = EKVXAudioVideoMeetingSettingsScope::Global;
  // The single NoVideo switch turns off received video, sent video and received sharing alike, all
  // at the global scope.
  avSettings->SetNoReceiveVideo(run, params->NoVideo());
  avSettings->SetNoSendVideo(run, params->NoVideo());
  avSettings->SetNoReceiveSharing(run, params->NoVideo());
  UtilsLogDebug(nullptr, "%s", TKVXPathManager::ToString());

  std::string tlsFolder, tlsVersion;
  // TLS is loaded before the pinned certificates; a failure raises with the folder that was tried.
  if (!LoadTLSLibrary(tlsFolder, tlsVersion))
    throw EKVXException("The TLS library could not be loaded from " + tlsFolder);
  LoadPinnedCertificates();

  TKVXPtr<IKVXOSTools> osTools = TGDIComponentManager::Resolve<IKVXOSTools>();
  KVX_ASSERT(osTools, "ost");
  Register(AContext, "OSTools", osTools);
  Register(AContext, "OSUITools", MakeKVX<TKVXOSUITools>());

  // Both handles start invalid, are filled by the OS tools, then go to the writer as plain ints.
  TKVXHandle out = KVXInvalidHandle, err = KVXInvalidHandle;
  osTools->GetStandardOutputs(out, err);
  Register(AContext, "outputWriter", MakeKVX<TKVXStandardOutputWriter>(int(out), int(err)));

  // This one cache object is shared by the context, the client configuration and the proxy
  // retriever factory.
  TKVXPtr<IKVXProxySettingsCache> proxyCache = MakeKVX<TKVXProxySettingsCache>();
  Register(AContext, "proxySettingsCache", proxyCache);

  TKVXPtr<IKVXIniConfig> ini = TGDIComponentManager::Resolve<IKVXIniConfig>();
  KVX_ASSERT(ini, "ini");
  Register(AContext, "IniConfig", ini);

  CreateClientConfigSingleton(MakeKVX<TKVXRetryOpenFile>(MakeKVX<TKVXFileSystem>()),
                              ConfigXmlFile(), GetConvertDir(), ini, proxyCache);
  // GlobalClientConfig() is read here, so this must follow the configuration's creation; the
  // retriever is injected only after its factory is registered under its name.
  Register(AContext, CProxySettingsRetrieverFactoryName,
           MakeProxySettingsRetrieverFactory(GlobalClientConfig()->GetProxySettings(), proxyCache));
  InjectProxySettingsRetriever(AContext);

  const auto& syslog = ini->Syslog();
  // The syslog sinks take their server addresses from the ini config and use warning level.
  AddSyslogLoggers(syslog.UDPServer, syslog.TCPServer, syslog.TCPSSLServer, lvWarning);

  // The same object is both registered and set as the process-wide singleton.
  TKVXPtr<IKVXConnectInfos> connectInfos = TKVXConnectInfosFactory::CreateConnectInfos();
  Register(AContext, "connectInfos", connectInfos);
  SetConnectInfosSingleton(connectInfos);

  // A client driven by a gateway or recorder sends full video whatever the server grants.
  Register(AContext, "FeaturesManager", MakeKVX<TKVXUserFeaturesManager>(params->SilentMode()));
  Register(AContext, "helpService", MakeKVX<TKVXHelpService>());
  Register(AContext, "fullScreenManager", MakeKVX<TKVXFullScreenManager>(NewInterfaceList()));

  Register(AContext, "InternalAppBus", TGDIComponentManager::Resolve<IKVXBus>());
}

}  // namespace kvx
