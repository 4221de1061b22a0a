/*
 * Registers, at start-up, the stream interfaces that cross sites as property bags and the
 * interfaces known only by identity and name. It also registers the factories that rebuild
 * received samples and sample queues from serialized content, under the names "IKVXMediaSample"
 * and "IKVXMediaSampleQueue".
 */
#include "media/KVXMediaRegistration.h"

#include "comm/remote/KVXCommRemoteInterfaces.h"
#include "comm/remote/KVXRemoteInterfaceRegistration.h"
#include "media/sample/KVXMediaSampleImpl.h"
#include "media/sample/KVXMediaSampleQueueImpl.h"
#include "media/stream/KVXMediaStreams.h"

namespace kvx {

void RegisterMediaUnits() {
  // Descriptions travel as property bags.
  RegisterCommRemoteInterfaces();
  RegisterRemotableInterface<IKVXStreamClient>();
  RegisterRemotableInterface<IKVXStreamServer>();
  RegisterRemotableInterface<IKVXConnectableStreamClient>();
  // Interfaces with functions: identity and name only.
  RegisterContentInterface<IKVXStreamClientList>();
  RegisterContentInterface<IKVXStreamServerFactory>();
  RegisterContentInterface<IKVXRemoteStreamServerFactory>();
  RegisterContentInterface<IKVXMediaSample>();
  RegisterContentInterface<IKVXMediaSampleFactory>();
  RegisterContentInterface<IKVXMediaSampleQueue>();
  RegisterContentInterface<IKVXMediaSampleQueueFactory>();
  // One sample factory instance is registered itself and also given to the queue factory, so both
  // registrations share it.
  const auto samples = MakeKVX<TKVXMediaSampleFactory>();
  RegisterUnserializedObjectFactory("IKVXMediaSample", samples);
  RegisterUnserializedObjectFactory("IKVXMediaSampleQueue",
                                    MakeKVX<TKVXMediaSampleQueueFactory>(samples));
}

}  // namespace kvx
