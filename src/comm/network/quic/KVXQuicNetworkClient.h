#pragma once
// The QUIC layer's extra operation and its start-up: the library's log callback, the optional
// statistics and the nlQuic creator (the QUIC client inside a new sender QoS mitiger).
// The start-up runs once, on the single-threaded start.

#include <cstdint>

#include "comm/network/KVXNetworkClient.h"

namespace kvx {

class IKVXQuicheNetworkClient : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{DC33AB48-496C-4B2F-B7A3-8D34F8DCB4D2}");
  virtual void SetDeadline(int64_t ALogicalChannel, bool AReliable, TKVXMsgPriority APriority,
                           int64_t ADeadLine) = 0;
};

// networkclient_init with the log callback; the process's statistics when AParams holds
// "-showquicstats".
void InitQuicNetworkLayer(const TKVXPtr<IKVXProperties>& AParams);

// InitQuicNetworkLayer over the process's command line, then the nlQuic creator; once.
void RegisterQuicNetworkClient();

// The handshake time-out of the clients created from now on, in milliseconds; 0 keeps the
// library's default. Any thread.
void SetQuicHandshakeTimeout(uint32_t AMilliseconds);

// The nlQuic creator.
void CreateQuicNetworkClient(TKVXPtr<IKVXNetworkClient>& AClient);

}  // namespace kvx
