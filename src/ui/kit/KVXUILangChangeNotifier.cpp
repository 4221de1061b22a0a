/*
 * Passes the language hook's change notice on to the UI. A relay is registered with
 * GlobalLangChangeNotifier once, and each notice reaches the single notifier, which calls
 * Update(nullptr) on its observers.
 */
#include "ui/kit/KVXUILangChangeNotifier.h"

#include <algorithm>

#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/text/KVXLang.h"

namespace kvx {

void TKVXUILangChangeNotifier::RegisterObserver(IKVXObserver* AObserver) {
  // Null and already registered observers are ignored, so each observer is called at most once per
  // change.
  if (AObserver && std::find(FObservers.begin(), FObservers.end(), AObserver) == FObservers.end())
    FObservers.push_back(AObserver);
}

void TKVXUILangChangeNotifier::UnregisterObserver(IKVXObserver* AObserver) {
  std::erase(FObservers, AObserver);
}

void TKVXUILangChangeNotifier::LanguageChanged() {
  // Iterates a copy so that Update may register or unregister observers. Each copied observer is
  // checked again, so one removed by an earlier Update is skipped, and one added during the loop
  // waits for the next change.
  const std::vector<IKVXObserver*> observers = FObservers;
  for (IKVXObserver* o : observers)
    if (std::find(FObservers.begin(), FObservers.end(), o) != FObservers.end()) o->Update(nullptr);
}

namespace {

// Carries the language hook's notice of a change to the UI's observers.
class TKVXUILangChangeRelay : public TKVXWeakInterfacedObject, public virtual IKVXObserver {
 public:
  void Update(const TKVXPtr<IKVXInterface>&) override {
    GetUILangChangeNotifier().LanguageChanged();
  }
};

}  // namespace

TKVXUILangChangeNotifier& GetUILangChangeNotifier() {
  static TKVXUILangChangeNotifier notifier;
  // The relay is registered with the global hook only on the first call, and this static keeps it
  // alive for the rest of the process.
  static const TKVXPtr<IKVXObserver> relay = [] {
    TKVXPtr<IKVXObserver> made = MakeKVX<TKVXUILangChangeRelay>();
    GlobalLangChangeNotifier().RegisterObserver(made);
    return made;
  }();
  return notifier;
}

}  // namespace kvx
