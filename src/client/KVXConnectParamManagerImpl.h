#pragma once
// The launch-parameter receiver over the instance channel. The channel's thread only posts what
// arrives to the main thread; everything else runs there.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "client/KVXConnectParamManager.h"
#include "foundation/object/KVXWeakRef.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "platform/KVXInstanceChannel.h"
#include "ui/KVXApplicationTerminator.h"

namespace kvx {

using TKVXOnTopHandler = std::function<void()>;
// The clipboard's text, empty when it holds none.
using TKVXClipboardTextFunc = std::function<std::string()>;

struct TKVXConnectParamManagerOptions {
  std::filesystem::path ChannelDir;
  TKVXClipboardTextFunc ClipboardText;              // empty: no clipboard
  TKVXInstanceChannelServer::TPeerCheck PeerCheck;  // empty: the same user only
  // A server that already listens and holds what came while the program was starting (the
  // start listens as soon as it holds the single-instance lock); Start takes it over.
  std::unique_ptr<TKVXInstanceChannelServer> Server;
};

class TKVXConnectParamManager : public TKVXWeakInterfacedObject,
                                public virtual IKVXConnectParamManager {
 public:
  // AApplicationTerminator is required ("at").
  TKVXConnectParamManager(TKVXOnTopHandler AOnTopHandler,
                          TKVXPtr<IKVXApplicationTerminator> AApplicationTerminator,
                          TKVXConnectParamManagerOptions AOptions);
  ~TKVXConnectParamManager() override;

  // Starts listening as "TKVXConnectParamManager" (or takes over the listening server of the
  // options, with the messages it holds); false (with ErrorText) when it cannot.
  bool Start();
  void Stop();
  const std::string& ErrorText() const { return FErrorText; }
  std::filesystem::path SocketPath() const;

  // One message as it arrived from another instance (or from this one's own command line).
  void HandleMessage(const TKVXInstanceMessage& AMessage);

  void AddObserver(const TKVXPtr<IKVXObserver>& AObserver) override;
  void RemoveObserver(const TKVXPtr<IKVXObserver>& AObserver) override;
  bool GetLastInvitation(std::string& ALink, TKVXInvitationLink& AParsed) override;

 private:
  void ReceiveLaunchParams(const std::vector<std::string>& AParams);
  void NotifyObservers();

  TKVXOnTopHandler FOnTopHandler;
  TKVXPtr<IKVXApplicationTerminator> FApplicationTerminator;
  TKVXConnectParamManagerOptions FOptions;
  TKVXPtr<IKVXWeakRefList> FObservers;
  std::unique_ptr<TKVXInstanceChannelServer> FServer;
  std::string FErrorText;
  bool FHasInvitation = false;
  std::string FLastLink;
  TKVXInvitationLink FLastInvitation;
};

}  // namespace kvx
