#pragma once
// Layout routines shared by scene views. Main thread only.

#include <string>

class QMargins;
class QWidget;

namespace kvx {

// Bounds of a layout; 0 means that side is unbounded.
struct TKVXLayoutConstraints {
  float MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};

// A layout that its parent's layout fills keeps its size and gets its bounds as padding (its
// contents margins), centred; any other layout is resized into its bounds (a maximum wins over
// a minimum) and, with ACenter, centred in its parent.
void FitLayoutInBounds(QWidget* ALayout, const TKVXLayoutConstraints& AConstraints, bool ACenter,
                       const QMargins* ADefaultPadding = nullptr);

// The height AText needs word-wrapped to AControl's width ("P|y" for an empty text).
float GetWrappedTextHeight(QWidget* AControl, const std::string& AText);

}  // namespace kvx
