/*
 * Checks that the language-change notifier tells a registered observer once per actual language
 * change made through the resource strings, and stops once it is unregistered.
 */
#include "ui/kit/KVXUILangChangeNotifier.h"

#include <gtest/gtest.h>

#include "foundation/text/KVXResourceStrings.h"

namespace kvx {
namespace {

class TLangCounter : public TKVXInterfacedObject, public virtual IKVXObserver {
 public:
  // Counts notifications and ignores the argument.
  void Update(const TKVXPtr<IKVXInterface>&) override { ++Count; }
  int Count = 0;
};

TEST(UILangChangeNotifier, HearsTheLanguageHookOncePerChange) {
  auto counter = MakeKVX<TLangCounter>();
  GetUILangChangeNotifier().RegisterObserver(counter.get());
  auto strings = MakeKVX<TKVXResourceStrings>();
  strings->UpdateLanguage(TKVXLanguages::wlEn);  // English already
  strings->UpdateLanguage(TKVXLanguages::wlDe);
  // Setting the current language again is not a change.
  strings->UpdateLanguage(TKVXLanguages::wlDe);
  EXPECT_EQ(counter->Count, 1);
  strings->UpdateLanguage(TKVXLanguages::wlEs);
  EXPECT_EQ(counter->Count, 2);
  GetUILangChangeNotifier().UnregisterObserver(counter.get());
  strings->UpdateLanguage(TKVXLanguages::wlEn);
  EXPECT_EQ(counter->Count, 2);
}

}  // namespace
}  // namespace kvx
