#include "ui/kit/KVXUILangChangeNotifier.h"

#include <algorithm>

namespace kvx {

void TKVXUILangChangeNotifier::RegisterObserver(IKVXObserver* AObserver) {
  if (AObserver && std::find(FObservers.begin(), FObservers.end(), AObserver) == FObservers.end())
    FObservers.push_back(AObserver);
}

void TKVXUILangChangeNotifier::UnregisterObserver(IKVXObserver* AObserver) {
  std::erase(FObservers, AObserver);
}

void TKVXUILangChangeNotifier::LanguageChanged() {
  const std::vector<IKVXObserver*> observers = FObservers;
  for (IKVXObserver* o : observers)
    if (std::find(FObservers.begin(), FObservers.end(), o) != FObservers.end()) o->Update(nullptr);
}

TKVXUILangChangeNotifier& GetUILangChangeNotifier() {
  static TKVXUILangChangeNotifier notifier;
  return notifier;
}

}  // namespace kvx
