#pragma once
// Style fixtures of the UI tests: an active style for the life of a guard, the built-in style,
// and a pass of the main loop's posted calls.

#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QEvent>

#include "KVXUITestSupport.h"
#include "ui/style/KVXStyleManager.h"

namespace kvx::test {

// Makes AText the active style; the previous one comes back at the end.
class TActiveStyle {
 public:
  explicit TActiveStyle(std::string_view AText) : FPrevious(ActiveStyle()) {
    EnsureQtApplication();
    SetActiveStyle(TKVXStyleBook::FromText(AText, "fixture"));
  }
  ~TActiveStyle() { SetActiveStyle(FPrevious); }

 private:
  TKVXPtr<TKVXStyleBook> FPrevious;
};

inline std::string BuiltInStyleFile() {
  return std::string(KVX_TEST_SOURCE_DIR) + "/../Res/FMXStyle/Varnel.style";
}

// Runs the queued calls (style applications) and deferred deletions.
inline void PumpPosted() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace kvx::test
