#include "ui/KVXApplicationMainForm.h"

#include <QPointer>
#include <QWidget>

namespace kvx {
namespace {
// A function-local guarded pointer, so it reads null once the form is destroyed, even if Set is
// never called.
QPointer<QWidget>& MainForm() {
  static QPointer<QWidget> form;
  return form;
}
}  // namespace

QWidget* GetApplicationMainForm() { return MainForm().data(); }
void SetApplicationMainForm(QWidget* AForm) { MainForm() = AForm; }

}  // namespace kvx
