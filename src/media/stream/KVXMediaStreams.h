#pragma once
// The ends of a stream and the contract of every filter. A filter's output is a stream server;
// the filter pushes each sample into it and the server hands the same sample to every
// registered stream client, locally or on other sites, each client passing it to its filter's
// input. Clients are admitted at sync points. Inputs and outputs are numbered from 0. The
// remotable interfaces' slot order is part of the remote-call format.

#include <cstdint>

#include "comm/message/KVXMsgCommon.h"
#include "comm/remote/KVXCommRemoteInterfaces.h"
#include "comm/remote/KVXInterfaceProxy.h"
#include "comm/remote/KVXRemotable.h"
#include "foundation/containers/KVXProperties.h"
#include "media/sample/KVXMediaSample.h"

namespace kvx {

// Samples, queues and their factories travel by content or not at all.
KVX_CONTENT_INTERFACE(IKVXMediaSample);
KVX_CONTENT_INTERFACE(IKVXMediaSampleQueue);
KVX_CONTENT_INTERFACE(IKVXMediaSampleFactory);
KVX_CONTENT_INTERFACE(IKVXMediaSampleQueueFactory);

class IKVXStreamClient : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A453DE75-25E6-4447-B700-C91E09A142ED}");
  virtual void Receive(const TKVXPtr<IKVXMediaSample>& AMediaSample) = 0;
  // The stream's format, and the samples a receiver needs before its samples (mostly none).
  virtual void ChangeMedia(const TKVXPtr<IKVXProperties>& AMediaDescription,
                           const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) = 0;
};
KVX_REMOTABLE(IKVXStreamClient, IKVXInterface, (Receive, (AMediaSample), (wkInterface)),
              (ChangeMedia, (AMediaDescription, AInitMediaSamples), (wkInterface, wkInterface)));

class IKVXStreamServer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{CA5DC038-41CA-4D32-B610-58C6E428EEDF}");
  virtual void RegisterClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) = 0;
  virtual void UnRegisterClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) = 0;
};
KVX_REMOTABLE(IKVXStreamServer, IKVXInterface, (RegisterClient, (AStreamClient), (wkInterface)),
              (UnRegisterClient, (AStreamClient), (wkInterface)));

class IKVXLocalStreamServer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{896222F9-0656-465A-B14D-EC7A3963CDD1}");
  // A client waits or receives.
  virtual bool HasRegisteredClient() = 0;
};

// Marks a server whose samples may go to other sites.
class IKVXRemoteStreamServer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E191E32D-0B1A-4292-B17C-4124B637FEB6}");
};

// A list receives and fans out. Registered by identity and name only: it has functions.
class IKVXStreamClientList : public virtual IKVXStreamClient {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{AD77A3FF-0C16-4D26-82DE-7893FFADA87B}");
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual void AddStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) = 0;
  virtual void RemoveStreamClient(const TKVXPtr<IKVXStreamClient>& AStreamClient) = 0;
  virtual TKVXPtr<IKVXStreamClient> GetItem(int32_t AIndex) = 0;
  virtual int32_t Count() = 0;
  // -1 when absent.
  virtual int32_t IndexOf(const TKVXPtr<IKVXStreamClient>& AStreamClient) = 0;
  virtual void MoveAllItemsTo(const TKVXPtr<IKVXStreamClientList>& ADestStreamList) = 0;
  // Removes the clients that depend on that site.
  virtual void RemoveAll(int32_t ASiteID) = 0;
  // BasicLockable: std::lock_guard g(*AList).
  void lock() { Lock(); }
  void unlock() { Unlock(); }
};
KVX_CONTENT_INTERFACE(IKVXStreamClientList);

class IKVXConnectableStreamClient : public virtual IKVXStreamClient {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{64DB9F00-CBD4-4F29-A3C8-13048CB26349}");
  virtual void ConnectTo(const TKVXPtr<IKVXStreamServer>& AStreamServer) = 0;
  // Forgets the server without calling it.
  virtual void Disconnect() = 0;
  virtual void UnregisterAndDisconnect() = 0;
};
KVX_REMOTABLE(IKVXConnectableStreamClient, IKVXStreamClient,
              (ConnectTo, (AStreamServer), (wkInterface)), (Disconnect, (), ()),
              (UnregisterAndDisconnect, (), ()));

// Local only: where the server of a connected client lives.
class IKVXStreamClientServerSite : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{97C0D1A5-3C9A-4747-A886-AB110E31047A}");
  // The site of the server when it is another site's (the client holds its proxy); false when
  // the client is disconnected or its server is in this process.
  virtual bool GetRemoteServerSiteID(int32_t& ASiteID) = 0;
};

// The filter side: inputs.
class IKVXMediaStreamsReceiver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5A6020F5-35E0-4581-9D1A-A2956B2983B9}");
  // False refuses the format.
  virtual bool ChangeMedia(int32_t InputID, const TKVXPtr<IKVXProperties>& AMediaDescription,
                           const TKVXPtr<IKVXMediaSampleQueue>& AInitMediaSamples) = 0;
  virtual void Receive(int32_t InputID, const TKVXPtr<IKVXMediaSample>& AMediaSample) = 0;
  virtual TKVXPtr<IKVXStreamClient> GetInput(int32_t AInputID) = 0;
};

// The filter side: outputs.
class IKVXMediaStreamSource : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{691CD64D-CB97-46BE-AAF2-804B9F1949D2}");
  // A sync-point sample on that output soon.
  virtual void AskSyncPoint(int32_t AOutputId) = 0;
  virtual int32_t GetOutputCount() = 0;
};

class IKVXMediaStreamsSource : public virtual IKVXMediaStreamSource {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{81977BBB-52AE-4028-A20D-E48BA16CBF20}");
  virtual TKVXPtr<IKVXStreamClient> GetOuput(int32_t AOutputId) = 0;
  virtual void SetOutput(int32_t AOutputId, const TKVXPtr<IKVXStreamClient>& AOutput) = 0;
};

class IKVXStreamServerFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{747531A2-6141-493F-9F7A-2229AD7852E0}");
  virtual TKVXPtr<IKVXStreamServer> CreateStreamServer(
      int32_t AOutputID, const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource) = 0;
};
KVX_CONTENT_INTERFACE(IKVXStreamServerFactory);

class IKVXRemoteStreamServerFactory : public virtual IKVXStreamServerFactory {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D967CB6B-6469-40EC-8390-4C9C61CEF3FB}");
  virtual TKVXPtr<IKVXStreamServer> CreateRemoteStreamServer(
      int32_t AOutputID, const TKVXPtr<IKVXMediaStreamsSource>& AMediaStreamsSource,
      TKVXMsgPriority AMsgPriority) = 0;
};
KVX_CONTENT_INTERFACE(IKVXRemoteStreamServerFactory);

}  // namespace kvx
