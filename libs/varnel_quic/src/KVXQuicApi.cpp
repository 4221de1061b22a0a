// The C interface: handles are numbers into one table, so a stale or forged handle fails
// cleanly instead of touching freed memory. A call holds its client for its duration; the loop
// holds it while it runs, which is how a destroyed client outlives its loop.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "KVXQuicClient.h"
#include "KVXQuicLog.h"
#include "varnel_quic.h"

namespace {

using kvx::quic::TQuicClient;

struct THandles {
  std::mutex Lock;
  std::unordered_map<int32_t, std::shared_ptr<TQuicClient>> Clients;
  int32_t Next = 1;
};

THandles& Handles() {
  static THandles handles;
  return handles;
}

std::shared_ptr<TQuicClient> Find(int32_t AHandle) {
  auto& handles = Handles();
  std::lock_guard lock(handles.Lock);
  auto it = handles.Clients.find(AHandle);
  return it == handles.Clients.end() ? nullptr : it->second;
}

bool Flag(int32_t AValue) { return AValue == 0 || AValue == 1; }

}  // namespace

extern "C" {

int32_t networkclient_init(nc_log_callback log, void*) {
  kvx::quic::SetLogCallback(log);
  return NC_OK;
}

int32_t create_network_client(void) {
  auto client = std::make_shared<TQuicClient>();
  if (client->WakeFd() < 0) return NC_E_SOCKET;
  auto& handles = Handles();
  std::lock_guard lock(handles.Lock);
  if (handles.Next == INT32_MAX) return NC_E_STATE;  // handles are never reused
  int32_t handle = handles.Next++;
  handles.Clients.emplace(handle, std::move(client));
  return handle;
}

int32_t destroy_network_client(int32_t handle) {
  std::shared_ptr<TQuicClient> client;
  {
    auto& handles = Handles();
    std::lock_guard lock(handles.Lock);
    auto it = handles.Clients.find(handle);
    if (it == handles.Clients.end()) return NC_E_INVALID_HANDLE;
    client = std::move(it->second);
    handles.Clients.erase(it);
  }
  client->Destroy();
  return NC_OK;
}

int32_t nc_set_timeouts(int32_t handle, uint32_t handshake_ms, uint32_t idle_ms,
                        uint32_t keep_alive_ms) {
  auto client = Find(handle);
  return client ? client->SetTimeouts(handshake_ms, idle_ms, keep_alive_ms) : NC_E_INVALID_HANDLE;
}

int32_t nc_connect(int32_t handle, const char* host, const char* port, const nc_callback* callbacks,
                   void* user) {
  auto client = Find(handle);
  return client ? client->Connect(host, port, callbacks, user) : NC_E_INVALID_HANDLE;
}

int32_t nc_process_loop(int32_t handle) {
  auto client = Find(handle);
  return client ? client->Run() : NC_E_INVALID_HANDLE;
}

int32_t nc_disconnect(int32_t handle) {
  auto client = Find(handle);
  return client ? client->Disconnect() : NC_E_INVALID_HANDLE;
}

int64_t nc_open_channel(int32_t handle, int32_t reliable, int32_t priority) {
  auto client = Find(handle);
  if (!client) return NC_E_INVALID_HANDLE;
  if (!Flag(reliable) || !Flag(priority)) return NC_E_INVALID_ARGUMENT;
  return client->OpenChannel(reliable == 1, uint8_t(priority), -1);
}

int64_t nc_open_channel_with_id(int32_t handle, int32_t reliable, int32_t priority,
                                int64_t channel_id) {
  auto client = Find(handle);
  if (!client) return NC_E_INVALID_HANDLE;
  if (!Flag(reliable) || !Flag(priority) || channel_id < 0) return NC_E_INVALID_ARGUMENT;
  return client->OpenChannel(reliable == 1, uint8_t(priority), channel_id);
}

int32_t nc_channel_send(int32_t handle, int64_t channel_id, const void* data, size_t length) {
  auto client = Find(handle);
  return client ? client->Send(channel_id, data, length) : NC_E_INVALID_HANDLE;
}

int32_t nc_close_channel(int32_t handle, int64_t channel_id) {
  auto client = Find(handle);
  return client ? client->CloseChannel(channel_id) : NC_E_INVALID_HANDLE;
}

int32_t nc_peer_certificate(int32_t handle, uint32_t index, const uint8_t** der, size_t* der_len) {
  auto client = Find(handle);
  return client ? client->PeerCertificate(index, der, der_len) : NC_E_INVALID_HANDLE;
}

int32_t nc_wakeup(int32_t handle) {
  auto client = Find(handle);
  return client ? client->Wakeup() : NC_E_INVALID_HANDLE;
}

int32_t nc_get_stats(int32_t handle, nc_stats* stats) {
  auto client = Find(handle);
  return client ? client->Stats(stats) : NC_E_INVALID_HANDLE;
}

}  // extern "C"

static_assert(sizeof(nc_callback) == 8 * sizeof(void*), "eight pointer-sized fields");
