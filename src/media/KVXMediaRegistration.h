#pragma once
// Start-up registration of the media graph's remotable interfaces and of the content factories
// that rebuild samples and sample queues received from other sites. Start-up, single-threaded;
// again does no harm.

namespace kvx {

void RegisterMediaUnits();

}  // namespace kvx
