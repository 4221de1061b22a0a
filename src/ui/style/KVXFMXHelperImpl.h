/*
 * Implements IKVXFMXHelper with one concrete class whose public methods all override the
 * interface, so callers use it through interface pointers. Most setters name their target as an
 * object plus a child name and take a TKVXFMXHelperCallback; the others act on a given control or
 * read colours and text width. The one member of its own is the static OkButtonApplyStyle, which
 * needs no instance and so can serve as a plain handler.
 */
#pragma once
// The FMX helper over the style layer. Main thread only.

#include "ui/style/KVXFMXHelper.h"

namespace kvx {

// The interface is a virtual base, so a class that reaches IKVXFMXHelper by more than one path
// holds a single copy of it.
class TKVXFMXHelper : public TKVXInterfacedObject, public virtual IKVXFMXHelper {
 public:
  QObject* GetChild(QObject* AObject, const std::string& AChildname) override;
  void RaiseOnStyleLookup(TKVXStyledControl* AControl) override;
  void SetFontColor(QObject* AObject, const std::string& AChildname,
                    const std::string& ABrushStyleLookup,
                    const TKVXFMXHelperCallback& ACallback) override;
  void SetBrushStyleLookup(QObject* AObject, const std::string& AChildname,
                           const std::string& ABrushStyleLookup,
                           const TKVXFMXHelperCallback& ACallback) override;
  void SetPath(QObject* AObject, const std::string& AChildname, const std::string& APathStyleLookup,
               const TKVXFMXHelperCallback& ACallback) override;
  void SetVisible(QObject* AObject, const std::string& AChildname, bool AVisible,
                  const TKVXFMXHelperCallback& ACallback) override;
  void SetWidth(QObject* AObject, const std::string& AChildname, float AWidth,
                const TKVXFMXHelperCallback& ACallback) override;
  TAlphaColor GetBrushColor(const std::string& AStyleLookup) override;
  void SetDefaultStyle(TKVXComboBox* ACombobox) override;
  void SetFocus(QWidget* AControl) override;
  void SetFocusOnActivate(QWidget* AControl) override;
  void SetFocusOnActivate(const TKVXPtr<IKVXSceneView>& ASceneView, QWidget* AControl) override;
  void SetLinkCSS(TKVXHtLabel* AHtLabel, int AFontSize, const std::string& ACustomCSS) override;
  void InitializeOkButton(TKVXButton* AButton, bool AEnabled) override;
  void SetOkButtonEnabled(TKVXButton* AButton, bool AValue) override;
  float GetTextWidth(QObject* AControl) override;

  // Runs on each application of an OK button's style: the first after InitializeOkButton is
  // silent, every later one plays the style's colour transitions.
  static void OkButtonApplyStyle(QObject* ASender);
};

}  // namespace kvx
