#pragma once
// Registration of remotable interfaces with the invoke registry at start-up: the table, and the
// makers of its unicast and multicast proxies. Start-up, single-threaded; registering again
// does no harm.

#include "comm/remote/KVXInterfaceProxyClient.h"
#include "comm/remote/KVXRemotable.h"

namespace kvx {

namespace remote_detail {
template <class TProxy>
TKVXPtr<IKVXInterface> MakeProxy(const void* AConstruction) {
  return TKVXPtr<IKVXInterface>(
      MakeKVX<TProxy>(*static_cast<const TKVXProxyClientConstruction*>(AConstruction)));
}
}  // namespace remote_detail

template <class I>
void RegisterRemotableInterface() {
  auto& info = TKVXRemotable<I>::Info();
  using TTable = TKVXRemotable<I>;
  info.MakeUnicastProxy =
      &remote_detail::MakeProxy<typename TTable::template Proxy<TKVXInterfaceProxyCommClient>>;
  info.MakeMulticastProxy = &remote_detail::MakeProxy<
      typename TTable::template Proxy<TKVXInterfaceProxyMultiCastCommClient>>;
  GetInvokeRegistry()->RegisterInterface(&info);
}

// An interface that travels by content only: its identity and name.
template <class I>
void RegisterContentInterface() {
  GetInvokeRegistry()->RegisterInterface(&TKVXRemotable<I>::Info());
}

}  // namespace kvx
