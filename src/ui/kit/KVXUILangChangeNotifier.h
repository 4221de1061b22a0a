#pragma once
// Tells registered observers that the interface language changed: once per change of the
// language hook's language (GlobalLangChangeNotifier). Observers unregister before they go (they
// are not counted). Main thread only.

#include <vector>

#include "foundation/object/KVXObserverIntf.h"

namespace kvx {

class TKVXUILangChangeNotifier {
 public:
  void RegisterObserver(IKVXObserver* AObserver);
  void UnregisterObserver(IKVXObserver* AObserver);
  // Run by whoever switches the language: every observer's Update, in registration order.
  void LanguageChanged();

 private:
  std::vector<IKVXObserver*> FObservers;
};

TKVXUILangChangeNotifier& GetUILangChangeNotifier();

}  // namespace kvx
