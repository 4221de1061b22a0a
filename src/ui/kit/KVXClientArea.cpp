#include "ui/kit/KVXClientArea.h"

#include <QEvent>
#include <QPointer>

#include "ui/style/KVXStyleObjects.h"

namespace kvx {
namespace {

// A child of the control it keeps in place, so that it goes with it.
class TFollowParentSize : public QObject {
 public:
  explicit TFollowParentSize(QWidget* AChild) : QObject(AChild), FChild(AChild) {
    AChild->parentWidget()->installEventFilter(this);
    AChild->setGeometry(AChild->parentWidget()->rect());
  }

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Resize && FChild && AWatched == FChild->parentWidget())
      FChild->setGeometry(FChild->parentWidget()->rect());
    return false;
  }

 private:
  QPointer<QWidget> FChild;
};

}  // namespace

void AlignToClientArea(TKVXControl* AChild) {
  if (!AChild || !AChild->parentWidget()) return;
  if (dynamic_cast<TKVXControl*>(AChild->parentWidget()))
    AChild->SetAlign(TKVXAlign::Client);
  else if (!AChild->findChild<TFollowParentSize*>(QString(), Qt::FindDirectChildrenOnly))
    new TFollowParentSize(AChild);
}

}  // namespace kvx
