#pragma once
// The one helper through which views style their controls: recolour text, swap a shape's brush or
// a path's geometry, show, hide and size style elements, read brush colours, write the CSS of
// HTML labels, drive OK buttons and measure text. Main thread only.

#include <functional>
#include <string>

#include "foundation/object/KVXInterface.h"
#include "ui/KVXScene.h"
#include "ui/style/KVXStyleFile.h"

class QObject;
class QWidget;

namespace kvx {

class TKVXButton;
class TKVXComboBox;
class TKVXHtLabel;
class TKVXStyledControl;

// The object an operation worked on and the style element it changed (nullptr when none).
using TKVXFMXHelperCallback = std::function<void(QObject* AObject, QObject* AFound)>;

class IKVXFMXHelper : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{609D9490-FFF4-4D2C-8B45-D346DBF75AB4}");
  virtual QObject* GetChild(QObject* AObject, const std::string& AChildname) = 0;
  virtual void RaiseOnStyleLookup(TKVXStyledControl* AControl) = 0;
  virtual void SetFontColor(QObject* AObject, const std::string& AChildname,
                            const std::string& ABrushStyleLookup,
                            const TKVXFMXHelperCallback& ACallback) = 0;
  virtual void SetBrushStyleLookup(QObject* AObject, const std::string& AChildname,
                                   const std::string& ABrushStyleLookup,
                                   const TKVXFMXHelperCallback& ACallback) = 0;
  virtual void SetPath(QObject* AObject, const std::string& AChildname,
                       const std::string& APathStyleLookup,
                       const TKVXFMXHelperCallback& ACallback) = 0;
  virtual void SetVisible(QObject* AObject, const std::string& AChildname, bool AVisible,
                          const TKVXFMXHelperCallback& ACallback) = 0;
  virtual void SetWidth(QObject* AObject, const std::string& AChildname, float AWidth,
                        const TKVXFMXHelperCallback& ACallback) = 0;
  virtual TAlphaColor GetBrushColor(const std::string& AStyleLookup) = 0;
  virtual void SetDefaultStyle(TKVXComboBox* ACombobox) = 0;
  virtual void SetFocus(QWidget* AControl) = 0;
  virtual void SetFocusOnActivate(QWidget* AControl) = 0;
  virtual void SetFocusOnActivate(const TKVXPtr<IKVXSceneView>& ASceneView, QWidget* AControl) = 0;
  virtual void SetLinkCSS(TKVXHtLabel* AHtLabel, int AFontSize, const std::string& ACustomCSS) = 0;
  virtual void InitializeOkButton(TKVXButton* AButton, bool AEnabled) = 0;
  virtual void SetOkButtonEnabled(TKVXButton* AButton, bool AValue) = 0;
  virtual float GetTextWidth(QObject* AControl) = 0;
};

// A colour as text: its name when it has one ("White"), else "#AARRGGBB".
std::string AlphaColorToString(TAlphaColor AColor);

}  // namespace kvx
