/*
 * Implements three stream client lists and a mover between them. The local list walks its clients
 * inside a locked interface list. The remote list forwards each call once to a multicast proxy,
 * and its AddStreamClient and RemoveStreamClient keep the proxy's address set and a plain client
 * list in step. The combined list sends proxy clients to its remote part and all other clients to
 * its local part, and it indexes local clients first, then remote ones. TStreamWalkErrors lets
 * every client or part be called even when an earlier one throws. MoveStreamClients moves clients
 * one at a time between any two lists.
 */
#include "media/stream/KVXStreamClientListImpl.h"

#include <exception>
#include <mutex>
#include <vector>

#include "comm/remote/KVXRemotableObject.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

bool IsStreamProxyClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  // Any client reached through a comm proxy counts as remote, whatever its concrete type.
  return dynamic_cast<IKVXInterfaceProxyCommClient*>(AStreamClient.get()) != nullptr;
}

// Runs every step; the first exception goes on once all have run.
class TStreamWalkErrors {
 public:
  template <class TStep>
  void Run(const TStep& AStep) {
    try {
      AStep();
    } catch (...) {
      // Only the first exception is kept; later ones are discarded.
      if (!FFirst) FFirst = std::current_exception();
    }
  }
  void RaiseFirst() {
    if (FFirst) std::rethrow_exception(FFirst);
  }

 private:
  std::exception_ptr FFirst;
};

}  // namespace

TKVXStreamClientListLocal::TKVXStreamClientListLocal() : FList(NewInterfaceList()) {}

template <class TCall>
void TKVXStreamClientListLocal::ForEachClient(const TCall& ACall) {
  TKVXInterfaceListLock lock(*FList);
  TStreamWalkErrors errors;
  // The count is read again on each pass because a client may remove itself during its call, as
  // TKVXStreamClient::ChangeMedia can. For example, with [A, B, C], if A leaves during its call
  // then B is at index 0, i stays 0, and B is called next.
  for (int i = 0; i < FList->GetCount();) {
    // Holding a strong reference keeps the client alive through its call even if it is removed
    // from the list meanwhile.
    const TKVXPtr<IKVXInterface> item = FList->Get(i);
    // Items that are not stream clients are skipped without an error.
    if (auto* client = dynamic_cast<IKVXStreamClient*>(item.get()))
      errors.Run([&] { ACall(*client); });
    // A client that left during its call shifted the rest down: the next one is at i now.
    if (i < FList->GetCount() && FList->Get(i).get() == item.get()) ++i;
  }
  errors.RaiseFirst();
}

void TKVXStreamClientListLocal::Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) {
  ForEachClient([&](IKVXStreamClient& AClient) { AClient.Receive(AMediaSample); });
}

void TKVXStreamClientListLocal::ChangeMedia(
    const TKVXPtr<IKVXProperties>& AMediaDescription,
    const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) {
  KVX_ASSERT(AMediaDescription, "q");
  KVX_ASSERT(AInitMediaSamples, "i");
  ForEachClient([&](IKVXStreamClient& AClient) {
    AClient.ChangeMedia(AMediaDescription, AInitMediaSamples);
  });
}

void TKVXStreamClientListLocal::AddStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  KVX_ASSERT(AStreamClient, "sc");
  // The list's Add ignores an item it already holds, so adding a client twice keeps one entry.
  FList->Add(AStreamClient);
}

void TKVXStreamClientListLocal::RemoveStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  FList->Remove(AStreamClient);
}

TKVXPtr<IKVXStreamClient> TKVXStreamClientListLocal::GetItem(int32_t AIndex) {
  return Supports<IKVXStreamClient>(FList->Get(AIndex));
}

int32_t TKVXStreamClientListLocal::IndexOf(const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  return FList->IndexOf(AStreamClient);
}

void TKVXStreamClientListLocal::MoveAllItemsTo(const TKVXPtr<IKVXStreamClientList>& ADest) {
  MoveStreamClients(TKVXPtr<IKVXStreamClientList>(this), ADest);
}

void TKVXStreamClientListLocal::RemoveAll(int32_t ASiteID) { RemoveSiteDependants(FList, ASiteID); }

TKVXStreamClientListRemote::TKVXStreamClientListRemote(
    TKVXPtr<IKVXStreamClientList> AStreamClientList,
    TKVXPtr<IKVXInterface> AProxyMultiCastStreamClient)
    : FStreamClientList(std::move(AStreamClientList)),
      FProxyMultiCastStreamClient(Supports<IKVXStreamClient>(AProxyMultiCastStreamClient)),
      FMultiCast(Supports<IKVXInterfaceProxyMultiCastCommClient>(AProxyMultiCastStreamClient)) {
  // Both views must exist, so the proxy must support both interfaces.
  KVX_ASSERT(FStreamClientList && AProxyMultiCastStreamClient, "na");
  KVX_ASSERT(FMultiCast && FProxyMultiCastStreamClient, "napmc");
}

void TKVXStreamClientListRemote::Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) {
  // A single call on the multicast proxy stands for every remote client; FStreamClientList is not
  // walked here.
  FProxyMultiCastStreamClient->Receive(AMediaSample);
}

void TKVXStreamClientListRemote::ChangeMedia(
    const TKVXPtr<IKVXProperties>& AMediaDescription,
    const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) {
  KVX_ASSERT(AMediaDescription, "q");
  KVX_ASSERT(AInitMediaSamples, "i");
  FProxyMultiCastStreamClient->ChangeMedia(AMediaDescription, AInitMediaSamples);
}

void TKVXStreamClientListRemote::AddStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  const auto proxy = Supports<IKVXInterfaceProxyCommClient>(AStreamClient);
  KVX_ASSERT(proxy, "ncp");
  std::lock_guard lock(*FStreamClientList);
  // Under the list's lock, the duplicate check and the two updates cannot interleave with another
  // Add or Remove. A duplicate is ignored so its address is not added twice.
  if (FStreamClientList->IndexOf(AStreamClient) >= 0) return;
  FMultiCast->AddProxyServerAddress(proxy->GetProxyServerAddress());
  FStreamClientList->AddStreamClient(AStreamClient);
}

void TKVXStreamClientListRemote::RemoveStreamClient(
    const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  KVX_ASSERT(AStreamClient, "sc");
  const auto proxy = Supports<IKVXInterfaceProxyCommClient>(AStreamClient);
  KVX_ASSERT(proxy, "ncp");
  std::lock_guard lock(*FStreamClientList);
  // A client that was never added leaves the address set untouched.
  if (FStreamClientList->IndexOf(AStreamClient) < 0) return;
  FMultiCast->RemoveProxyServerAddress(proxy->GetProxyServerAddress());
  FStreamClientList->RemoveStreamClient(AStreamClient);
}

TKVXPtr<IKVXStreamClient> TKVXStreamClientListRemote::GetItem(int32_t AIndex) {
  return FStreamClientList->GetItem(AIndex);
}

int32_t TKVXStreamClientListRemote::IndexOf(const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  return FStreamClientList->IndexOf(AStreamClient);
}

void TKVXStreamClientListRemote::MoveAllItemsTo(const TKVXPtr<IKVXStreamClientList>& ADest) {
  MoveStreamClients(TKVXPtr<IKVXStreamClientList>(this), ADest);
}

void TKVXStreamClientListRemote::RemoveAll(int32_t ASiteID) {
  std::lock_guard lock(*FStreamClientList);
  FStreamClientList->RemoveAll(ASiteID);
  // The client list and the multicast addresses both drop that site's entries, so they stay in
  // step.
  FMultiCast->RemoveAll(ASiteID);
}

void TKVXStreamClientListRemote::NextCallIsUnreliable() {
  // If the proxy does not support network-layer control, nothing happens.
  if (const auto control = Supports<IKVXNetworkLayerControl>(FProxyMultiCastStreamClient))
    control->NextCallIsUnreliable();
}

TKVXStreamClientListLocalAndRemote::TKVXStreamClientListLocalAndRemote(
    TKVXPtr<IKVXStreamClientList> AStreamClientListLocal,
    TKVXPtr<IKVXStreamClientList> AStreamClientListRemote)
    : FStreamClientListLocal(std::move(AStreamClientListLocal)),
      FStreamClientListRemote(std::move(AStreamClientListRemote)),
      FLock(NewLockable()) {
  KVX_ASSERT(FStreamClientListLocal, "ll");
  KVX_ASSERT(FStreamClientListRemote, "lr");
}

IKVXStreamClientList& TKVXStreamClientListLocalAndRemote::PartOf(
    const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  return IsStreamProxyClient(AStreamClient) ? *FStreamClientListRemote : *FStreamClientListLocal;
}

void TKVXStreamClientListLocalAndRemote::Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) {
  std::lock_guard lock(*FLock);
  TStreamWalkErrors errors;
  // The remote part is called first. A failure there still lets the local clients receive the
  // sample before the exception goes on.
  errors.Run([&] { FStreamClientListRemote->Receive(AMediaSample); });
  errors.Run([&] { FStreamClientListLocal->Receive(AMediaSample); });
  errors.RaiseFirst();
}

void TKVXStreamClientListLocalAndRemote::ChangeMedia(
    const TKVXPtr<IKVXProperties>& AMediaDescription,
    const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) {
  KVX_ASSERT(AMediaDescription, "q");
  KVX_ASSERT(AInitMediaSamples, "i");
  std::lock_guard lock(*FLock);
  TStreamWalkErrors errors;
  errors.Run([&] { FStreamClientListRemote->ChangeMedia(AMediaDescription, AInitMediaSamples); });
  errors.Run([&] { FStreamClientListLocal->ChangeMedia(AMediaDescription, AInitMediaSamples); });
  errors.RaiseFirst();
}

void TKVXStreamClientListLocalAndRemote::AddStreamClient(
    const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  KVX_ASSERT(AStreamClient, "sc");
  std::lock_guard lock(*FLock);
  PartOf(AStreamClient).AddStreamClient(AStreamClient);
}

void TKVXStreamClientListLocalAndRemote::RemoveStreamClient(
    const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  KVX_ASSERT(AStreamClient, "sc");
  std::lock_guard lock(*FLock);
  PartOf(AStreamClient).RemoveStreamClient(AStreamClient);
}

TKVXPtr<IKVXStreamClient> TKVXStreamClientListLocalAndRemote::GetItem(int32_t AIndex) {
  std::lock_guard lock(*FLock);
  // Local clients come first. For example, with 2 local and 3 remote clients, index 3 maps to
  // remote index 1.
  const int32_t local = FStreamClientListLocal->Count();
  return AIndex < local ? FStreamClientListLocal->GetItem(AIndex)
                        : FStreamClientListRemote->GetItem(AIndex - local);
}

int32_t TKVXStreamClientListLocalAndRemote::Count() {
  std::lock_guard lock(*FLock);
  return FStreamClientListLocal->Count() + FStreamClientListRemote->Count();
}

int32_t TKVXStreamClientListLocalAndRemote::IndexOf(
    const TKVXPtr<IKVXStreamClient>& AStreamClient) {
  std::lock_guard lock(*FLock);
  if (!IsStreamProxyClient(AStreamClient)) return FStreamClientListLocal->IndexOf(AStreamClient);
  const int32_t index = FStreamClientListRemote->IndexOf(AStreamClient);
  // Remote positions are shifted by the local count. For example, with 2 local clients, remote
  // index 0 is reported as 2.
  return index < 0 ? -1 : index + FStreamClientListLocal->Count();
}

void TKVXStreamClientListLocalAndRemote::MoveAllItemsTo(
    const TKVXPtr<IKVXStreamClientList>& ADest) {
  std::lock_guard lock(*FLock);
  // The remote part is moved first, then the local part, each under its own list locks inside
  // MoveStreamClients.
  MoveStreamClients(FStreamClientListRemote, ADest);
  MoveStreamClients(FStreamClientListLocal, ADest);
}

void TKVXStreamClientListLocalAndRemote::RemoveAll(int32_t ASiteID) {
  std::lock_guard lock(*FLock);
  // Only the remote part is asked; the local list is left as it is.
  FStreamClientListRemote->RemoveAll(ASiteID);
}

void TKVXStreamClientListLocalAndRemote::NextCallIsUnreliable() {
  // The request goes to the remote part, which passes it to its proxy if it has one.
  if (const auto control = Supports<IKVXNetworkLayerControl>(FStreamClientListRemote))
    control->NextCallIsUnreliable();
}

void MoveStreamClients(const TKVXPtr<IKVXStreamClientList>& ASource,
                       const TKVXPtr<IKVXStreamClientList>& ADest) {
  KVX_ASSERT(ASource, "s");
  KVX_ASSERT(ADest, "d");
  // Moving a list into itself is refused, since each client would be added and then removed from
  // the same list.
  KVX_ASSERT(ASource.get() != ADest.get(), "sd");
  // The clients are taken under the source's lock, then moved holding one list's lock at a
  // time: the two moves (waiting to sending, and back) would otherwise take both locks in
  // opposite orders. The server's lock keeps the lists still meanwhile.
  std::vector<TKVXPtr<IKVXStreamClient>> clients;
  {
    std::lock_guard source(*ASource);
    const int32_t count = ASource->Count();
    // An empty source returns at once, with nothing reserved or moved.
    if (count == 0) return;
    clients.reserve(size_t(count));
    // Clients are collected back to front, so the destination receives them last first.
    for (int32_t i = count - 1; i >= 0; --i) clients.push_back(ASource->GetItem(i));
  }
  for (const auto& client : clients) {
    // Each client is added to the destination before it is removed from the source, so it is never
    // out of both lists at once.
    ADest->AddStreamClient(client);
    ASource->RemoveStreamClient(client);
  }
}

}  // namespace kvx
