/*
 * Supplies the program's timer factory: each CreateTimer call makes a new TKVXCrossTimer from the
 * given interval, enabled flag and handler, which it takes by move.
 */
#include "ui/kit/KVXTimerFactory.h"

namespace kvx {
namespace {
class TKVXCrossTimerFactory : public TKVXInterfacedObject, public virtual IKVXTimerFactory {
 public:
  TKVXPtr<IKVXCrossTimer> CreateTimer(uint32_t AInterval, bool AEnabled,
                                      TKVXCrossTimerEventProc AOnTimer) override {
    return MakeKVX<TKVXCrossTimer>(AInterval, AEnabled, std::move(AOnTimer));
  }
};
}  // namespace

TKVXPtr<IKVXTimerFactory> CrossTimerFactory() { return MakeKVX<TKVXCrossTimerFactory>(); }

}  // namespace kvx
