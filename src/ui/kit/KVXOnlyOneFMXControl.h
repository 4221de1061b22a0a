#pragma once
// A set of controls of which only the selected one is shown. The controls are not owned.
// Main thread only.

#include <vector>

#include <QPointer>
#include <QWidget>

namespace kvx {

class TOnlyOneFMXControlVisible {
 public:
  TOnlyOneFMXControlVisible(const std::vector<QWidget*>& AArgs, QWidget* ASelected, bool AVisible,
                            bool AEnabled);

  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int AValue);
  // nullptr when no control is selected.
  QWidget* Selected() const;
  // A control not in the set selects none.
  void SetSelected(QWidget* AControl);
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);

 private:
  QWidget* At(int AIndex) const;
  std::vector<QPointer<QWidget>> FItems;
  int FItemIndex = -1;
  bool FVisible, FEnabled;
};

}  // namespace kvx
