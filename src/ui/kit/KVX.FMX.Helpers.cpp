/*
 * Keeps one interface per component in a holder object that is a child of the component. Set finds
 * the first holder or makes one, and Get reads it back. ScrollListBoxToEnd moves a scroll area's
 * vertical bar to its maximum.
 */
#include "ui/kit/KVX.FMX.Helpers.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace kvx {

TIntfHolder* FindIntfHolder(QObject* AComponent) {
  if (!AComponent) return nullptr;
  for (QObject* child : AComponent->children())
    if (auto* holder = dynamic_cast<TIntfHolder*>(child)) return holder;
  return nullptr;
}

TKVXPtr<IKVXInterface> GetAttachedIntf(QObject* AComponent) {
  TIntfHolder* holder = FindIntfHolder(AComponent);
  return holder ? holder->Intf : nullptr;
}

void SetAttachedIntf(QObject* AOwner, const TKVXPtr<IKVXInterface>& AIntf) {
  if (!AOwner) return;
  TIntfHolder* holder = FindIntfHolder(AOwner);
  // Built with AOwner as its Qt parent, so later lookups find it and the owner deletes it.
  if (!holder) holder = new TIntfHolder(AOwner);
  holder->Intf = AIntf;
}

void ScrollListBoxToEnd(QAbstractScrollArea* AListBox) {
  if (QScrollBar* bar = AListBox ? AListBox->verticalScrollBar() : nullptr)
    bar->setValue(bar->maximum());
}

}  // namespace kvx
