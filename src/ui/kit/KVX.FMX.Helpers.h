#pragma once
// Attaching an interface (the data item a row shows) to any component for the component's
// lifetime, and scrolling a list to its end. Main thread only.

#include <QObject>

#include "foundation/object/KVXInterface.h"

class QAbstractScrollArea;

namespace kvx {

// Owned by the component it serves; freeing the component releases Intf.
class TIntfHolder : public QObject {
 public:
  using QObject::QObject;
  TKVXPtr<IKVXInterface> Intf;
};

// The first holder among the component's own children, in order; nullptr when none.
TIntfHolder* FindIntfHolder(QObject* AComponent);
// nullptr when the component has no holder.
TKVXPtr<IKVXInterface> GetAttachedIntf(QObject* AComponent);
// Makes the holder when there is none; the interface replaces the one held before.
void SetAttachedIntf(QObject* AOwner, const TKVXPtr<IKVXInterface>& AIntf);
// Sets the vertical scroll bar, when there is one, to its maximum.
void ScrollListBoxToEnd(QAbstractScrollArea* AListBox);

}  // namespace kvx
