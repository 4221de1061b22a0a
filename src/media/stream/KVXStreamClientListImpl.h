#pragma once
// The lists through which a stream server fans out: local clients (called one by one), remote
// receivers (their proxies, reached by one multicast call), and both (a proxy client goes to the
// remote part, any other client to the local part). Any thread; each list has its own
// re-entrant lock, held across a whole walk. A walk survives a client that leaves the list
// during its own call, allocates nothing per sample, and calls every client even when one
// raises: the first exception goes on after the walk.

#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/threads/KVXLockable.h"
#include "media/stream/KVXMediaStreams.h"

namespace kvx {

class TKVXStreamClientListLocal : public TKVXInterfacedObject,
                                  public virtual IKVXStreamClientList,
                                  public virtual IKVXLockable {
 public:
  TKVXStreamClientListLocal();

  void Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) override;
  void ChangeMedia(const TKVXPtr<IKVXProperties>& AMediaDescription,
                   const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) override;
  void Lock() override { FList->Lock(); }
  void Unlock() override { FList->UnLock(); }
  // Assertion "sc" for nil; a client already held stays once.
  void AddStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  void RemoveStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  TKVXPtr<IKVXStreamClient> GetItem(int32_t AIndex) override;
  int32_t Count() override { return FList->GetCount(); }
  int32_t IndexOf(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  void MoveAllItemsTo(const TKVXPtr<IKVXStreamClientList>& ADestStreamList) override;
  void RemoveAll(int32_t ASiteID) override;

 private:
  template <class TCall>
  void ForEachClient(const TCall& ACall);

  const TKVXPtr<IKVXInterfaceList> FList;
};

class TKVXStreamClientListRemote : public TKVXInterfacedObject,
                                   public virtual IKVXStreamClientList,
                                   public virtual IKVXLockable,
                                   public virtual IKVXNetworkLayerControl {
 public:
  // The local list holds the proxies; the multicast proxy (assertion "napmc" when it is none)
  // sends each call once to every proxy's server address ("na" for nil arguments).
  TKVXStreamClientListRemote(TKVXPtr<IKVXStreamClientList> AStreamClientList,
                             TKVXPtr<IKVXInterface> AProxyMultiCastStreamClient);

  // One multicast call for all.
  void Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) override;
  void ChangeMedia(const TKVXPtr<IKVXProperties>& AMediaDescription,
                   const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) override;
  void Lock() override { FStreamClientList->Lock(); }
  void Unlock() override { FStreamClientList->Unlock(); }
  // Assertion "ncp" for a client that is no proxy client.
  void AddStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  void RemoveStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  TKVXPtr<IKVXStreamClient> GetItem(int32_t AIndex) override;
  int32_t Count() override { return FStreamClientList->Count(); }
  int32_t IndexOf(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  void MoveAllItemsTo(const TKVXPtr<IKVXStreamClientList>& ADestStreamList) override;
  void RemoveAll(int32_t ASiteID) override;
  void NextCallIsUnreliable() override;

 private:
  const TKVXPtr<IKVXStreamClientList> FStreamClientList;
  const TKVXPtr<IKVXStreamClient> FProxyMultiCastStreamClient;
  const TKVXPtr<IKVXInterfaceProxyMultiCastCommClient> FMultiCast;
};

class TKVXStreamClientListLocalAndRemote : public TKVXInterfacedObject,
                                           public virtual IKVXStreamClientList,
                                           public virtual IKVXLockable,
                                           public virtual IKVXNetworkLayerControl {
 public:
  // Assertions "ll", "lr".
  TKVXStreamClientListLocalAndRemote(TKVXPtr<IKVXStreamClientList> AStreamClientListLocal,
                                     TKVXPtr<IKVXStreamClientList> AStreamClientListRemote);

  // The remote part first, then the local part.
  void Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) override;
  void ChangeMedia(const TKVXPtr<IKVXProperties>& AMediaDescription,
                   const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) override;
  void Lock() override { FLock->Lock(); }
  void Unlock() override { FLock->Unlock(); }
  void AddStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  void RemoveStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  // The local part's indexes first, then the remote part's.
  TKVXPtr<IKVXStreamClient> GetItem(int32_t AIndex) override;
  int32_t Count() override;
  int32_t IndexOf(const TKVXPtr<IKVXStreamClient>& AStreamClient) override;
  void MoveAllItemsTo(const TKVXPtr<IKVXStreamClientList>& ADestStreamList) override;
  // The remote part only.
  void RemoveAll(int32_t ASiteID) override;
  void NextCallIsUnreliable() override;

 private:
  IKVXStreamClientList& PartOf(const TKVXPtr<IKVXStreamClient>& AStreamClient);

  const TKVXPtr<IKVXStreamClientList> FStreamClientListLocal;
  const TKVXPtr<IKVXStreamClientList> FStreamClientListRemote;
  const TKVXPtr<IKVXLockable> FLock;
};

// Moves every client of ASource to ADest, from the last to the first (so they arrive in reverse
// order): taken under the source's lock, then each added and removed with one list's lock at a
// time (the caller's lock, the server's, keeps both still). Assertions "s", "d" for nil, "sd"
// for one list.
void MoveStreamClients(const TKVXPtr<IKVXStreamClientList>& ASource,
                       const TKVXPtr<IKVXStreamClientList>& ADest);

}  // namespace kvx
