#include "client/KVXConnectParamManagerImpl.h"

#include "client/KVXProgramStart.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "meeting/KVXApplicationParams.h"
#include "meeting/KVXLaunchParameters.h"

namespace kvx {
namespace {

// Carries a message to the main thread; a receiver that is gone by then drops it.
class TKVXParamMessageReceiver : public TKVXInterfacedObject, public virtual IKVXAsyncCallReceiver {
 public:
  explicit TKVXParamMessageReceiver(TKVXPtr<IKVXWeakRef> ATarget) : FTarget(std::move(ATarget)) {}

  // Channel thread.
  void Post(const TKVXInstanceMessage& AMessage) {
    TKVXPtr<IKVXAsyncCallSender> sender = GetMainAsyncCallSender();
    if (!sender) return;  // the orderly exit has begun
    sender->SendAsyncCall(TKVXPtr<IKVXAsyncCallReceiver>(this),
                          VarRecArrayToVariantArray(EncodeInstanceMessage(AMessage)));
  }

  void ReceiveAsyncCall(const TVariantArray& AParams) override {
    TKVXPtr<IKVXInterface> target = FTarget ? FTarget->Get() : nullptr;
    auto* manager = dynamic_cast<TKVXConnectParamManager*>(target.get());
    if (!manager || AParams.empty()) return;
    const auto* frame = std::get_if<std::string>(&AParams[0]);
    if (!frame) return;
    if (auto message = DecodeInstanceMessage(*frame)) manager->HandleMessage(*message);
  }

 private:
  TKVXPtr<IKVXWeakRef> FTarget;
};

}  // namespace

TKVXConnectParamManager::TKVXConnectParamManager(
    TKVXOnTopHandler AOnTopHandler, TKVXPtr<IKVXApplicationTerminator> AApplicationTerminator,
    TKVXConnectParamManagerOptions AOptions)
    : FOnTopHandler(std::move(AOnTopHandler)),
      FApplicationTerminator(std::move(AApplicationTerminator)),
      FOptions(std::move(AOptions)),
      FObservers(NewWeakRefList()) {
  KVX_ASSERT(FApplicationTerminator, "at");
}

TKVXConnectParamManager::~TKVXConnectParamManager() { Stop(); }

bool TKVXConnectParamManager::Start() {
  if (FOptions.Server) {
    FServer = std::move(FOptions.Server);
  } else {
    FServer = std::make_unique<TKVXInstanceChannelServer>(FOptions.ChannelDir, KParamReceiverName,
                                                          nullptr, FOptions.PeerCheck);
    if (!FServer->Start()) {
      FErrorText = FServer->ErrorText();
      FServer.reset();
      return false;
    }
  }
  auto receiver = MakeKVX<TKVXParamMessageReceiver>(MakeWeakRef(this));
  FServer->SetHandler(
      [receiver](const TKVXInstanceMessage& AMessage) { receiver->Post(AMessage); });
  return true;
}

void TKVXConnectParamManager::Stop() {
  if (FServer) FServer->Stop();
  FServer.reset();
}

std::filesystem::path TKVXConnectParamManager::SocketPath() const {
  return FOptions.ChannelDir / KParamReceiverName;
}

void TKVXConnectParamManager::HandleMessage(const TKVXInstanceMessage& AMessage) {
  switch (AMessage.Type) {
    case TKVXInstanceMessageType::imLaunchParams:
      ReceiveLaunchParams(AMessage.Params);
      break;
    case TKVXInstanceMessageType::imOnTop:
      if (FOnTopHandler) FOnTopHandler();
      break;
    case TKVXInstanceMessageType::imCloseApp:
      UtilsLogInfo(this, "%s", "Close request received from another process");
      // On a turn of its own, outside the main-thread call that brought the request: the exit
      // stops that very call manager.
      QueueInMainThread([terminator = FApplicationTerminator] { terminator->Terminate(); });
      break;
  }
}

void TKVXConnectParamManager::ReceiveLaunchParams(const std::vector<std::string>& AParams) {
  // A start hidden at logon must not pull the running window forward.
  const bool onlyStartHidden = AParams.size() == 1 && AParams[0] == "/StartHidden";
  if (!onlyStartHidden && FOnTopHandler) FOnTopHandler();
  if (AParams.empty()) return;

  // Only the first parameter can be a link; an empty one means "the link on the clipboard".
  std::string link = AParams[0];
  if (link.empty() && FOptions.ClipboardText) link = FOptions.ClipboardText();
  TKVXInvitationLink parsed;
  if (link.empty()) return;
  if (!ParseInvitationLink(link, parsed)) {
    // Its text may be anything the clipboard held: only its size is logged.
    UtilsLogInfo(this, "Not an invitation link (%d bytes)", int(link.size()));
    return;
  }

  UtilsLogInfo(this, "%s", "Invitation link received: " + MaskLaunchParameter(link));
  // The scenes read the link through the process's parameters: filled before anyone is told.
  GetApplicationParams().FillIn(link, parsed.ServerUrl, parsed.Language, parsed.NickName,
                                parsed.Action, parsed.PinCode, parsed.ShortMeetingId,
                                parsed.UniqueMeetingId,
                                TKVXSecureString::FromString(parsed.Password), parsed.Login);
  FLastLink = std::move(link);
  FLastInvitation = std::move(parsed);
  FHasInvitation = true;
  NotifyObservers();
}

void TKVXConnectParamManager::NotifyObservers() {
  FObservers->Lock();
  try {
    for (const auto& weak : FObservers->Snapshot()) {
      if (auto observer = WeakRefGetAs<IKVXObserver>(weak))
        observer->Update(TKVXPtr<IKVXInterface>(this));
    }
  } catch (...) {
    FObservers->Unlock();
    throw;
  }
  FObservers->Unlock();
}

void TKVXConnectParamManager::AddObserver(const TKVXPtr<IKVXObserver>& AObserver) {
  if (!AObserver) return;
  FObservers->Add(AObserver);
  AObserver->Update(TKVXPtr<IKVXInterface>(this));
}

void TKVXConnectParamManager::RemoveObserver(const TKVXPtr<IKVXObserver>& AObserver) {
  if (AObserver) FObservers->Remove(AObserver);
}

bool TKVXConnectParamManager::GetLastInvitation(std::string& ALink, TKVXInvitationLink& AParsed) {
  if (!FHasInvitation) return false;
  ALink = FLastLink;
  AParsed = FLastInvitation;
  return true;
}

}  // namespace kvx
