/*
 * TQuicClient holds the state that API callers on any thread share with the loop thread. FLock
 * guards the channel table, the command queue, the byte counters and the state. Callers check a
 * request, append a command and write the eventfd. The loop (TQuicConnection) drains the eventfd,
 * swaps out the commands and reports back through Release, PublishStats, AdmitPeerChannel and
 * ForgetChannel. The state moves Created, Connecting (Connect), Running (Run), Ended, each step
 * needing the one before; user callbacks run under FCallbackLock, which Destroy takes before
 * setting FDestroyed.
 */
#include "KVXQuicClient.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "KVXQuicConnection.h"
#include "KVXQuicFraming.h"
#include "KVXQuicLog.h"

namespace kvx::quic {

// EFD_NONBLOCK lets DrainWake's read return at once when the counter is zero; on failure FWakeFd
// stays -1, which create_network_client checks before handing out a handle.
TQuicClient::TQuicClient() { FWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

// The connection goes first: its epoll set has FWakeFd registered, so the eventfd is closed only
// after the connection's own descriptors.
TQuicClient::~TQuicClient() {
  FConnection.reset();
  if (FWakeFd >= 0) close(FWakeFd);
}

// A default thread id never equals a running thread's id, so this is false before Run and again
// after it.
bool TQuicClient::OnLoopThread() const { return FLoopThread == std::this_thread::get_id(); }

// Allowed only before Connect, which copies FTimeouts into the connection; a zero keeps that
// value, so (0, 5000, 0) changes only the idle time-out.
int32_t TQuicClient::SetTimeouts(uint32_t AHandshakeMs, uint32_t AIdleMs, uint32_t AKeepAliveMs) {
  std::lock_guard lock(FLock);
  if (FState != EState::Created) return NC_E_STATE;
  if (AHandshakeMs) FTimeouts.HandshakeMs = AHandshakeMs;
  if (AIdleMs) FTimeouts.IdleMs = AIdleMs;
  if (AKeepAliveMs) FTimeouts.KeepAliveMs = AKeepAliveMs;
  return NC_OK;
}

int32_t TQuicClient::Connect(const char* AHost, const char* APort, const nc_callback* ACallbacks,
                             void* AUser) {
  if (!AHost || !APort || !ACallbacks) return NC_E_INVALID_ARGUMENT;
  TQuicTimeouts timeouts;
  {
    std::lock_guard lock(FLock);
    // State Ended also fails here, so a handle connects once. Setting Connecting before unlocking
    // keeps a second Connect out while this one resolves.
    if (FState != EState::Created || FConnection) return NC_E_STATE;
    FState = EState::Connecting;
    FCallbacks = *ACallbacks;
    FUser = AUser;
    timeouts = FTimeouts;
  }
  // Name resolution may take a while: outside the lock.
  auto connection = std::make_unique<TQuicConnection>(*this, timeouts);
  std::string error;
  int rv = connection->Open(AHost, APort, error);
  std::lock_guard lock(FLock);
  if (rv != NC_OK) {
    Log(NC_LOG_ERROR, "cannot connect to %s port %s: %s", AHost, APort, error.c_str());
    // Back to Created, so the handle may try Connect again with new arguments.
    FState = EState::Created;
    return rv;
  }
  Log(NC_LOG_DEBUG, "connecting to %s port %s", AHost, APort);
  FConnection = std::move(connection);
  return NC_OK;
}

// The calling thread becomes the loop thread for as long as the connection runs; every callback of
// the connection comes from inside this call.
int32_t TQuicClient::Run() {
  TQuicConnection* connection;
  {
    std::lock_guard lock(FLock);
    if (FState != EState::Connecting || !FConnection) return NC_E_STATE;
    FState = EState::Running;
    FLoopThread = std::this_thread::get_id();
    connection = FConnection.get();
  }
  // The raw pointer is used outside the lock: FConnection moves out only below, and the caller's
  // shared owner keeps this client alive.
  connection->Run();
  std::unique_ptr<TQuicConnection> done;
  {
    std::lock_guard lock(FLock);
    FState = EState::Ended;
    FLoopThread = {};
    // With channels cleared and state Ended, later Send and CloseChannel return NC_E_STATE; queued
    // commands are dropped because no loop will take them.
    FChannels.clear();
    FCommands.clear();
    // The connection is destroyed when done leaves scope, outside FLock, since its destructor
    // frees the engine and closes descriptors.
    done = std::move(FConnection);
  }
  // Senders waiting for room see Ended, find no channel and return NC_E_STATE.
  FRoom.notify_all();
  return NC_OK;
}

// Nothing to cancel before Connect; after the loop it is already over. From Connecting on the flag
// waits for Round, so a Disconnect before Run takes effect in the first Round.
int32_t TQuicClient::Disconnect() {
  {
    std::lock_guard lock(FLock);
    if (FState == EState::Created) return NC_E_STATE;
    if (FState == EState::Ended) return NC_OK;
  }
  FDisconnect = true;
  Wake();
  return NC_OK;
}

int64_t TQuicClient::OpenChannel(bool AReliable, uint8_t APriority, int64_t AWantedId) {
  std::lock_guard lock(FLock);
  if (FState != EState::Connecting && FState != EState::Running) return NC_E_STATE;
  int64_t id = AWantedId;
  if (id >= 0) {
    if (FChannels.count(id)) return NC_E_CHANNEL_IN_USE;
  } else {
    while (FChannels.count(FNextAutoId)) FNextAutoId += 2;
    // Checked before adding 2 so FNextAutoId cannot overflow past INT64_MAX.
    if (FNextAutoId > INT64_MAX - 2) return NC_E_STATE;  // the half is used up
    id = FNextAutoId;
    FNextAutoId += 2;
  }
  // The serial tells this channel from a later one that reuses the id, so the loop can match
  // commands and stream ends to the right channel.
  uint64_t serial = FNextSerial++;
  FChannels[id] = TChannel{AReliable, APriority, serial, 0};
  // Only reliable channels need a stream; an unreliable channel lives only in this table and its
  // datagrams carry the id themselves.
  if (AReliable) Enqueue(TQuicCommand{TQuicCommand::EKind::Open, true, APriority, id, serial, {}});
  return id;
}

int32_t TQuicClient::Send(int64_t AChannelId, const void* AData, size_t ALength) {
  // A null pointer with length 0 is accepted as an empty message.
  if (!AData && ALength) return NC_E_INVALID_ARGUMENT;
  if (ALength > KMaxMessageSize) return NC_E_TOO_LARGE;
  bool reliable;
  {
    std::lock_guard lock(FLock);
    auto it = FChannels.find(AChannelId);
    if (it == FChannels.end()) return FState == EState::Ended ? NC_E_STATE : NC_E_NO_CHANNEL;
    reliable = it->second.Reliable;
  }
  // Copied outside the lock; the header is completed under it.
  size_t head = reliable ? KLengthSize : KUnreliableHeaderSize;
  // The first head bytes stay zero until the header is written under the lock below.
  std::vector<uint8_t> bytes;
  bytes.reserve(head + ALength);
  bytes.resize(head);
  auto* from = static_cast<const uint8_t*>(AData);
  bytes.insert(bytes.end(), from, from + ALength);

  std::unique_lock lock(FLock);
  if (reliable) {
    // The loop thread passes at once, since waiting there would stall the loop that frees room;
    // the wait also ends when the loop ends or the handle is destroyed. Room is checked before
    // adding, so one message can pass the limit: at 7 MiB queued, a 16 MiB message is admitted.
    FRoom.wait(lock, [&] {
      return FReliableQueued < KReliableQueueLimit || FState == EState::Ended ||
             FDestroyed.load() || OnLoopThread();
    });
  }
  if (FDestroyed.load()) return NC_E_INVALID_HANDLE;
  // Looked up again: while unlocked the channel may have been closed, or reopened under the same
  // id with the other kind.
  auto it = FChannels.find(AChannelId);
  if (it == FChannels.end() || it->second.Reliable != reliable) {
    return FState == EState::Ended ? NC_E_STATE : NC_E_NO_CHANNEL;
  }
  TChannel& channel = it->second;
  if (reliable) {
    PutU32(bytes.data(), uint32_t(ALength));
    // Header and message are counted; Release subtracts them as the loop frees them.
    FReliableQueued += bytes.size();
  } else {
    // The number is taken even when the message is dropped, so the peer sees the gap.
    PutUnreliableHeader(bytes.data(), {AChannelId, channel.Priority, channel.NextSeq++});
    // Limit checked before adding, as for reliable bytes: one message may take the total past it.
    if (FUnreliableQueued >= KUnreliableQueueLimit) {
      ++FDropped;
      return NC_E_QUEUE_FULL;
    }
    FUnreliableQueued += bytes.size();
  }
  Enqueue(TQuicCommand{TQuicCommand::EKind::Send, reliable, channel.Priority, AChannelId,
                       channel.Serial, std::move(bytes)});
  return NC_OK;
}

// A reliable close queues behind earlier sends, so the FIN follows them; erasing at once frees the
// id, and the serial keeps a reopened channel apart from this one.
int32_t TQuicClient::CloseChannel(int64_t AChannelId) {
  std::lock_guard lock(FLock);
  auto it = FChannels.find(AChannelId);
  if (it == FChannels.end()) return FState == EState::Ended ? NC_E_STATE : NC_E_NO_CHANNEL;
  if (it->second.Reliable) {
    Enqueue(TQuicCommand{
        TQuicCommand::EKind::Close, true, it->second.Priority, AChannelId, it->second.Serial, {}});
  }
  FChannels.erase(it);
  return NC_OK;
}

// Works only inside verify_cert: JudgeChain sets FChain around that call and clears it after, and
// the loop-thread check keeps other threads from a chain that vanishes.
int32_t TQuicClient::PeerCertificate(uint32_t AIndex, const uint8_t** ADer, size_t* ALength) {
  if (!ADer || !ALength) return NC_E_INVALID_ARGUMENT;
  std::lock_guard lock(FLock);
  if (!OnLoopThread() || !FChain) return NC_E_STATE;
  if (AIndex >= FChainCount) return NC_E_RANGE;
  *ADer = FChain[AIndex].Data;
  *ALength = FChain[AIndex].Length;
  return NC_OK;
}

// No lock needed: the flag is atomic and WakeupRequested clears it, so several calls before one
// round give one on_wakeup.
int32_t TQuicClient::Wakeup() {
  FWakeup = true;
  Wake();
  return NC_OK;
}

// FStats is the loop's last snapshot; the dropped and queued figures are this object's counters as
// they stand now.
int32_t TQuicClient::Stats(nc_stats* AStats) {
  if (!AStats) return NC_E_INVALID_ARGUMENT;
  std::lock_guard lock(FLock);
  *AStats = FStats;
  AStats->datagrams_dropped = FDropped;
  AStats->reliable_queued_bytes = FReliableQueued;
  return NC_OK;
}

void TQuicClient::Destroy() {
  {
    // Waits for a callback running on the loop thread; a callback destroying its own handle
    // holds the lock already.
    std::lock_guard callbacks(FCallbackLock);
    FDestroyed = true;
  }
  { std::lock_guard lock(FLock); }
  FRoom.notify_all();
  // The loop then sees Destroyed in Round and closes without further callbacks.
  Wake();
}

// The read resets the eventfd counter; clearing FWakePending afterwards lets the next Wake write
// again.
void TQuicClient::DrainWake() {
  uint64_t count;
  (void)!read(FWakeFd, &count, sizeof count);
  FWakePending = false;
}

// The atomic check skips FLock on rounds with nothing queued. The swap hands the whole queue over
// in order; the caller's vector should be empty, as its contents become the new queue.
bool TQuicClient::TakeCommands(std::vector<TQuicCommand>& ACommands) {
  if (!FHasCommands.load()) return false;
  std::lock_guard lock(FLock);
  FHasCommands = false;
  ACommands.swap(FCommands);
  return !ACommands.empty();
}

// Refuses an id that either side holds; the serial comes from the same counter as ours, so serials
// never repeat across both kinds of opening.
bool TQuicClient::AdmitPeerChannel(int64_t AChannelId, uint8_t APriority, uint64_t& ASerial) {
  std::lock_guard lock(FLock);
  if (FChannels.count(AChannelId)) return false;
  ASerial = FNextSerial++;
  FChannels[AChannelId] = TChannel{true, APriority, ASerial, 0};
  return true;
}

// If the user closed this id and opened a new channel under it meanwhile, the serials differ and
// the old stream's end leaves the new channel alone.
void TQuicClient::ForgetChannel(int64_t AChannelId, uint64_t ASerial) {
  std::lock_guard lock(FLock);
  auto it = FChannels.find(AChannelId);
  if (it != FChannels.end() && it->second.Serial == ASerial) FChannels.erase(it);
}

// The min clamps each counter at zero instead of wrapping. Only reliable releases notify, since
// only reliable senders wait.
void TQuicClient::Release(uint64_t AReliable, uint64_t AUnreliable) {
  {
    std::lock_guard lock(FLock);
    FReliableQueued -= std::min(AReliable, FReliableQueued);
    FUnreliableQueued -= std::min(AUnreliable, FUnreliableQueued);
  }
  if (AReliable) FRoom.notify_all();
}

void TQuicClient::PublishStats(const nc_stats& AStats) {
  std::lock_guard lock(FLock);
  FStats = AStats;
}

// The pointer is borrowed: it is valid only between the two SetChain calls in JudgeChain.
void TQuicClient::SetChain(const TCertView* AChain, unsigned ACount) {
  std::lock_guard lock(FLock);
  FChain = AChain;
  FChainCount = ACount;
}

// Callers hold FLock; the atomic flag lets TakeCommands look without it.
void TQuicClient::Enqueue(TQuicCommand&& ACommand) {
  FCommands.push_back(std::move(ACommand));
  FHasCommands = true;
  Wake();
}

// Only the first Wake since the last DrainWake writes, so a burst of commands costs one write.
void TQuicClient::Wake() {
  if (FWakePending.exchange(true)) return;
  uint64_t one = 1;
  (void)!write(FWakeFd, &one, sizeof one);
}

}  // namespace kvx::quic
