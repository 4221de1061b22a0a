/*
 * Runs a QUIC client of the library on a thread of its own. Connect records the owner's callback
 * and starts Run, which connects and then stays in the library's processing loop. The library
 * calls the static callbacks with this object as user pointer, and they forward events to the
 * owner through CallOwner. Send opens a library channel on first use for each logical channel,
 * reliability and priority, and caches it. While connected, a repeating timer closes channels that
 * have been idle too long. State used by the loop thread and the timer lives in TShared, held by a
 * shared pointer.
 */
#include "comm/network/quic/KVXQuicNetworkClientImpl.h"

#include <atomic>
#include <vector>

#include "comm/KVXNetworkMonitor.h"
#include "comm/network/quic/KVXSenderQosMitigerImpl.h"
#include "foundation/containers/KVXProperties.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadBase.h"

namespace kvx {

namespace {

// Each client's constructor reads this, so a change affects only clients made afterwards. A value
// of 0 leaves the library's default.
std::atomic<uint32_t> GHandshakeTimeoutMs{0};

// Depth beyond which no chain is verified anyway.
constexpr uint32_t CMaxIntermediates = 8;

TKVXQuicNetworkClient& Of(void* AUser) { return *static_cast<TKVXQuicNetworkClient*>(AUser); }

}  // namespace

struct TKVXQuicNetworkClient::TShared {
  using TChannels =
      TKVXThreadSafeDictionary<TChannelInfos, TKVXPtr<IKVXQuicChannel>, TChannelInfosHash>;

  int32_t Handle = -1;
  TKVXPtr<IKVXClock> Clock;
  const TKVXPtr<TChannels> OpenedChannels = MakeKVX<TChannels>(200);
  // Around the send path; the sweep takes it too, so that no message goes to a channel it is
  // closing.
  std::mutex SendLock;
  std::atomic<bool> LoopRunning{false};

  // Iterates over a copy, so entries can be removed along the way. Idle time is a wrapping
  // unsigned difference: a channel last used at tick 4294967290 is 10 ms idle at tick 4. An idle
  // channel leaves the dictionary even when closing fails, so the next Send on its key opens a new
  // one.
  void Sweep() {
    std::lock_guard lock(SendLock);
    const uint32_t now = Clock->TickCount();
    int closed = 0;
    for (const auto& [key, channel] : OpenedChannels->ToArray()) {
      if (uint32_t(now - channel->GetLastPacketTime()) <= CMaxIdleMs) continue;
      OpenedChannels->Remove(key);
      const int64_t id = channel->GetQuicChannelID();
      if (nc_close_channel(Handle, id) < 0)
        UtilsLogWarning(nullptr, "Unable to close channel id %d", id);
      else
        ++closed;
    }
    if (closed > 0) UtilsLogDebug(nullptr, "[QUIC] closed channels: %d", closed);
  }
};

TQuicFailure QuicConnectionFailure(std::string_view AMessage) {
  // For example, "timeout" gives ceTimeout. Any other text, empty included, becomes a rejection
  // that carries that text.
  if (AMessage == "timeout") return {TKVXConnectionError::ceTimeout, "Timeout"};
  if (AMessage == "certificate") return {TKVXConnectionError::ceCertificate, "Certificate"};
  return {TKVXConnectionError::ceRejected, std::string(AMessage)};
}

TKVXQuicNetworkClient::TKVXQuicNetworkClient(TKVXPtr<TSchedulerThread> AScheduler)
    : FShared(std::make_shared<TShared>()),
      FScheduler(AScheduler ? std::move(AScheduler) : GetSchedulerThread()),
      FQuicStat(GetQuicStat()) {
  // Channels and the sweep read the scheduler's clock, so idle times compare ticks from one
  // source.
  FShared->Clock = FScheduler->Clock();
  FShared->Handle = create_network_client();
  UtilsLogDebug(this, "create_network_client");
  if (FShared->Handle < 0) UtilsLogDebug(this, "Could not create quic client");
  // Applied only for a nonzero timeout and a valid handle.
  if (const uint32_t handshake = GHandshakeTimeoutMs.load(); handshake && FShared->Handle >= 0)
    nc_set_timeouts(FShared->Handle, handshake, 0, 0);
  FCRecordCallBack.verify_cert = &VerifyCertCallback;
  FCRecordCallBack.connected = &ConnectedCallback;
  FCRecordCallBack.disconnected = &DisconnectedCallback;
  FCRecordCallBack.connection_fail = &ConnectionFailCallback;
  FCRecordCallBack.on_message_received = &MessageReceivedCallback;
  // The timer's task captures the shared part, not this object. It is created here but started
  // only in ConnectedCallback.
  FChronoInfos = TKVXChronoTrigger::TChronoInfos::Create(
      [shared = FShared] { shared->Sweep(); }, CIdleSweepMs,
      TKVXChronoTrigger::Opt(TKVXChronoTrigger::TOption::Repeating));
}

TKVXQuicNetworkClient::~TKVXQuicNetworkClient() {
  UtilsLogDebug(this, "TKVXQuicNetworkClient.Destroy()");
  // Also after the loop ended: the library keeps a finished client until it is destroyed.
  destroy_network_client(FShared->Handle);
  if (FThread.joinable()) {
    // The last reference may go inside a callback; that loop returns on its own now and
    // touches only the shared part.
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
  StopSweep();
  UtilsLogDebug(this, "/TKVXQuicNetworkClient.Destroy()");
}

void TKVXQuicNetworkClient::SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) {
  // Taken under the send lock, so the monitor is never replaced in the middle of a Send, which
  // reads it under that lock.
  std::lock_guard lock(FShared->SendLock);
  FNetworkMonitor = ANetworkMonitor;
}

void TKVXQuicNetworkClient::Connect(const std::string& AAddress,
                                    const TKVXPtr<IKVXProperties>& AParams,
                                    const TKVXPtr<IKVXNetworkClientCallback>& AClientCallback) {
  {
    // Stored before the checks, so even a refused second Connect reports its failure to the new
    // callback.
    std::lock_guard lock(FCallbackLock);
    FClientCallback = AClientCallback;
  }
  UtilsLogDebug(this, "attempt to connect with quic to %s", AAddress);
  if (FThread.joinable()) {
    UtilsLogWarning(this, "TKVXQuicNetworkClient.Connect: a client connects once");
    ReportConnectionFail(TKVXConnectionError::ceRejected, "Connect failed");
    return;
  }
  FAddress = AAddress;
  FPath = BuildConnectionQuery(AParams, "QUIC");
  // Set before the thread starts, so a Disconnect right after Connect calls nc_disconnect.
  // FDisconnectAsked covers a Disconnect that arrives before nc_connect returns.
  FShared->LoopRunning = true;
  FThread =
      std::thread(&TKVXQuicNetworkClient::Run, this, ConnectionPortParam(AParams, CDefaultPort));
}

void TKVXQuicNetworkClient::Run(int APort) {
  SetCurrentThreadName("QUIC libev");
  // The client may be destroyed while the loop runs, so this local reference keeps the shared part
  // alive until Run ends.
  const std::shared_ptr<TShared> shared = FShared;
  const std::string port = std::to_string(APort);
  // A port outside 1..65535, such as 0 or 70000, fails without calling nc_connect.
  if (APort > 0 && APort <= 65535 &&
      nc_connect(shared->Handle, FAddress.c_str(), port.c_str(), &FCRecordCallBack, this) == 0) {
    // Sends are allowed only after nc_connect accepts the connection, and before the loop starts.
    FCanSend = true;
    // A Disconnect that came before nc_connect could not reach the connection.
    if (FDisconnectAsked) nc_disconnect(shared->Handle);
    nc_process_loop(shared->Handle);
  } else {
    // Without this the owner would wait for its own time-out and never try another layer.
    ReportConnectionFail(TKVXConnectionError::ceRejected, "Connect failed");
  }
  // The client may be gone by now.
  shared->LoopRunning = false;
}

void TKVXQuicNetworkClient::Disconnect() {
  FDisconnectAsked = true;
  if (FShared->LoopRunning) nc_disconnect(FShared->Handle);
}

void TKVXQuicNetworkClient::Send(TKVXBytes AData) {
  Send(std::move(AData), 1, true, TKVXMsgPriority::mpHigh);
}

void TKVXQuicNetworkClient::Send(TKVXBytes AData, bool AReliable, TKVXMsgPriority APriority) {
  Send(std::move(AData), 1, AReliable, APriority);
}

void TKVXQuicNetworkClient::Send(TKVXBytes AData, int64_t ALogicalChannel, bool AReliable,
                                 TKVXMsgPriority APriority) {
  TShared& shared = *FShared;
  // The lock covers lookup, opening and sending, so a sweep cannot close the channel between
  // lookup and send. Sends are also serialised.
  std::lock_guard lock(shared.SendLock);
  if (!FCanSend || !shared.LoopRunning) return;
  // The logical channel only separates channels; the library never sees it.
  const TChannelInfos key{ALogicalChannel, AReliable, APriority};
  TKVXPtr<IKVXQuicChannel> channel;
  if (!shared.OpenedChannels->TryGetValue(key, channel)) {
    // A failed open still yields a channel object with the negative id, used for the warning
    // below. It is not cached, so the next Send with that key tries to open again.
    const int64_t id =
        nc_open_channel(shared.Handle, AReliable ? 1 : 0, APriority == TKVXMsgPriority::mpHigh);
    channel = MakeKVX<TKVXQuicChannel>(id, shared.Clock);
    channel->SetChannelInfos(key);
    if (id < 0)
      UtilsLogWarning(this, "cannot open quic channel");
    else
      shared.OpenedChannels->AddOrSetValue(key, channel);
  }
  const int64_t id = channel->GetQuicChannelID();
  if (id < 0) {
    UtilsLogWarning(this, "cannot send, no quic channel found or opened %d", id);
  } else {
    nc_channel_send(shared.Handle, id, AData.data(), AData.size());
    channel->UpdateLastPacketTime();
  }
  // The monitor hears of every send that passed the first check, including one that had no channel
  // to go to.
  if (FNetworkMonitor) FNetworkMonitor->HandlePushMsgInQueue(AData);
}

void TKVXQuicNetworkClient::Finalize() {
  // Declared before the guard, so the lock is released before the old callback is dropped.
  TKVXPtr<IKVXNetworkClientCallback> old;  // released after the lock (see CallOwner)
  std::lock_guard lock(FCallbackLock);
  old = std::move(FClientCallback);
}

void TKVXQuicNetworkClient::CallOwner(
    bool AWarnWithout, const std::function<void(IKVXNetworkClientCallback&)>& ACall) {
  // The owner may hold our last reference through this one and drop it in the call: the local
  // copy outlives the lock, and nothing of ours is touched after it goes.
  TKVXPtr<IKVXNetworkClientCallback> callback;
  std::lock_guard lock(FCallbackLock);
  callback = FClientCallback;
  if (callback)
    ACall(*callback);
  else if (AWarnWithout)
    UtilsLogWarning(this, "not asssigned callback");
}

void TKVXQuicNetworkClient::StartSweep() {
  std::lock_guard lock(FChronoLock);
  FChrono = TKVXChronoTrigger::TChrono::Start(FChronoInfos, FScheduler);
}

void TKVXQuicNetworkClient::StopSweep() {
  std::lock_guard lock(FChronoLock);
  FChrono.Stop();
}

void TKVXQuicNetworkClient::ReportConnectionFail(TKVXConnectionError AError,
                                                 const std::string& AText) {
  CallOwner(true, [&](IKVXNetworkClientCallback& AOwner) { AOwner.ConnectionFail(AError, AText); });
}

int32_t TKVXQuicNetworkClient::VerifyCertCallback(void* AUser, const uint8_t* ADer, size_t ALength,
                                                  int32_t) {
  TKVXQuicNetworkClient& self = Of(AUser);
  std::vector<TKVXBytes> intermediates;
  // Collects the peer's chain from index 1 upward, stopping at the first index the library does
  // not return, with at most CMaxIntermediates entries.
  for (uint32_t index = 1; index <= CMaxIntermediates; ++index) {
    const uint8_t* der = nullptr;
    size_t length = 0;
    if (nc_peer_certificate(self.FShared->Handle, index, &der, &length) != NC_OK) break;
    intermediates.emplace_back(der, der + length);
  }
  // The host to check is that of "https://<address>/", the address itself; a leaf that does
  // not decode is refused by the check.
  const std::span<const uint8_t> leaf(ADer, ADer ? ALength : 0);
  return self.FClientSecureLayer.VerifyServerCertificate(leaf, intermediates, self.FAddress) ? 1
                                                                                             : 0;
}

void TKVXQuicNetworkClient::ConnectedCallback(void* AUser) {
  TKVXQuicNetworkClient& self = Of(AUser);
  UtilsLogDebug(&self, "quic client connected");
  // Idle channels are swept only while connected; DisconnectedCallback and ConnectionFailCallback
  // stop the sweep.
  self.StartSweep();
  // The greeting: who connects, to which meeting.
  const int32_t handle = self.FShared->Handle;
  // Opened with the fixed id CGreetingChannel, sent the connection query built in Connect, and
  // closed at once, all before the owner hears Connected.
  const int64_t greeting = nc_open_channel_with_id(handle, 1, 1, CGreetingChannel);
  nc_channel_send(handle, greeting, self.FPath.data(), self.FPath.size());
  nc_close_channel(handle, greeting);
  self.CallOwner(true, [](IKVXNetworkClientCallback& AOwner) { AOwner.Connected(); });
}

void TKVXQuicNetworkClient::DisconnectedCallback(void* AUser) {
  TKVXQuicNetworkClient& self = Of(AUser);
  // Cleared first, so sends stop before the owner is told. Unlike the other events, a missing
  // callback is not warned about here.
  self.FCanSend = false;
  UtilsLogDebug(&self, "quic client disconnected");
  self.StopSweep();
  self.CallOwner(false, [](IKVXNetworkClientCallback& AOwner) { AOwner.Disconnected(); });
}

void TKVXQuicNetworkClient::ConnectionFailCallback(void* AUser, int32_t, const char* AMessage) {
  TKVXQuicNetworkClient& self = Of(AUser);
  UtilsLogDebug(&self, "quic client connection_fail");
  self.StopSweep();
  // A null message counts as empty and is reported as a rejection with empty text.
  const TQuicFailure failure = QuicConnectionFailure(AMessage ? AMessage : "");
  self.ReportConnectionFail(failure.Error, failure.Text);
}

void TKVXQuicNetworkClient::MessageReceivedCallback(void* AUser, const uint8_t*, size_t,
                                                    const uint8_t* AMessage, size_t ALength,
                                                    uint64_t, int64_t AChannelId,
                                                    uint64_t AMessageSeqnum) {
  TKVXQuicNetworkClient& self = Of(AUser);
  // The bytes are copied into an owned buffer, which is then moved to the owner.
  TKVXBytes data(AMessage, AMessage + ALength);
  if (self.FQuicStat) {
    // Losses are counted per library channel id, not per logical channel. A negative result, from
    // an older packet, is logged too.
    const int32_t lost = self.FQuicStat->ReceivePacket(AChannelId, int64_t(AMessageSeqnum));
    if (lost != 0)
      UtilsLogDebug(&self, "QuicChannel %d has %d packets losts (total: %d)", AChannelId, lost,
                    self.FQuicStat->getPacketLostForChannel(AChannelId));
  }
  self.CallOwner(true, [&](IKVXNetworkClientCallback& AOwner) { AOwner.Receive(std::move(data)); });
}

void InitQuicNetworkLayer(const TKVXPtr<IKVXProperties>& AParams) {
  networkclient_init(&QuicLogCallback, nullptr);
  // Statistics exist only with this parameter. Clients made before this call keep none, because
  // they read GetQuicStat in their constructor.
  if (AParams && AParams->ContainsParam("-showquicstats")) SetQuicStat(MakeKVX<TKVXQuicStat>());
}

void SetQuicHandshakeTimeout(uint32_t AMilliseconds) { GHandshakeTimeoutMs = AMilliseconds; }

void CreateQuicNetworkClient(TKVXPtr<IKVXNetworkClient>& AClient) {
  AClient = MakeKVX<TKVXSenderQosMitiger>(MakeKVX<TKVXQuicNetworkClient>());
}

void RegisterQuicNetworkClient() {
  static std::once_flag once;
  // Makes the initialisation and registration happen once, even when callers race.
  std::call_once(once, [] {
    InitQuicNetworkLayer(CommandLineToProperties());
    SetNetworkClientCreator(TKVXNetworkLayer::nlQuic, &CreateQuicNetworkClient);
  });
}

}  // namespace kvx
