#include "ui/kit/KVXClientArea.h"

#include <QEvent>
#include <QPointer>

#include "ui/style/KVXStyleObjects.h"

namespace kvx {
namespace {

// A child of the control it keeps in place, so that it goes with it.
class TFollowParentSize : public QObject {
 public:
  explicit TFollowParentSize(TKVXControl* AChild) : QObject(AChild), FChild(AChild) {
    AChild->parentWidget()->installEventFilter(this);
    Place();
  }

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Resize && FChild && AWatched == FChild->parentWidget()) Place();
    return false;
  }

 private:
  void Place() {
    const TKVXBounds m = FChild->Margins();
    FChild->setGeometry(FChild->parentWidget()->rect().adjusted(int(m.Left), int(m.Top),
                                                                -int(m.Right), -int(m.Bottom)));
  }
  QPointer<TKVXControl> FChild;
};

// Without a meta-object of its own, findChild would take any child object for it.
bool FollowsParentSize(const TKVXControl* AChild) {
  for (const QObject* child : AChild->children())
    if (dynamic_cast<const TFollowParentSize*>(child)) return true;
  return false;
}

}  // namespace

void AlignToClientArea(TKVXControl* AChild) {
  if (!AChild || !AChild->parentWidget()) return;
  if (dynamic_cast<TKVXControl*>(AChild->parentWidget()))
    AChild->SetAlign(TKVXAlign::Client);
  else if (!FollowsParentSize(AChild))
    new TFollowParentSize(AChild);
}

}  // namespace kvx
