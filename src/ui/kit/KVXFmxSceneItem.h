/*
 * Declares the contracts between a list view and the factories that fill it. A view passes a
 * TKVXListBox, the row's data and a click listener to a factory, which builds or updates the row
 * widgets and later takes them down again. A styled-control factory does the same on a single
 * TKVXStyledControl. Listeners are called back with the item data and a one-byte code of the part
 * touched. CreateMethodItemClickListener turns a member function into a click listener, and a row
 * built as TListBoxItemFactoryAlive holds a reference to its factory.
 */
#pragma once
// How list views build their rows: item factories, click and mouse-down listeners, the row that
// keeps its factory alive, and the common steps of every factory. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/object/KVXMethod2Intf.h"
#include "ui/html/DadovOrovor.h"
#include "ui/kit/KVXListBox.h"

namespace kvx {

class IKVXFmxSceneItemClickListener : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E55B25BB-D4A9-41C2-A8B2-086124D53EA0}");
  // AClickedControl: the factory's code of the clicked part (0: the row's background).
  virtual void ClickOnItem(const TKVXPtr<IKVXInterface>& AItemData, uint8_t AClickedControl) = 0;
};

// Works like the click listener, but on mouse-down, and passes the pointer position AX, AY along
// with the part's code.
class IKVXFmxSceneItemMouseDownListener : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D2CA2A89-DB6D-43E0-B145-257332804EBD}");
  virtual void MouseDownOnItem(const TKVXPtr<IKVXInterface>& AItemData, uint8_t AControl, float AX,
                               float AY) = 0;
};

// Builds, refreshes and removes list rows for item data: CreateItem places a new row at
// AInsertIndex of AListBox, and UpdateItem applies fresh data to the row at AIndex.
class IKVXFmxSceneItemFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E6C90EFE-DDA9-4555-B7D4-3AF3032A3E16}");
  virtual void CreateItem(TKVXListBox* AListBox, const TKVXPtr<IKVXInterface>& AItemInfos,
                          const TKVXPtr<IKVXFmxSceneItemClickListener>& AListener, bool AIsEnabled,
                          int AInsertIndex) = 0;
  // A missing row is ignored.
  virtual void UpdateItem(TKVXListBox* AListBox, int AIndex,
                          const TKVXPtr<IKVXInterface>& AItemInfos,
                          const TKVXPtr<IKVXFmxSceneItemClickListener>& AListener,
                          bool AIsEnabled) = 0;
  // "NOT IMPLEMENTED" for factories without an HTML form.
  virtual std::string CreateHtmlItem(const TKVXPtr<IKVXInterface>& AItemInfos,
                                     const TKVXPtr<ICrossElement>& AHtmlItemTemplate,
                                     const std::string& ABaseClassId, bool AIsEnabled,
                                     std::vector<TKVXPtr<TCrossProcParam>>& AProcParamList) = 0;
  virtual void CreateTooMuchItem(TKVXListBox* AListBox) = 0;
  virtual void RemoveAndFinalizeItem(TKVXListBoxItem* AItem) = 0;
};

// Adds a creation call that also wires a mouse-down listener; a factory implementing it must still
// provide CreateItem and the rest, since it derives from the base interface.
class IKVXFmxSceneItemFactoryEx : public virtual IKVXFmxSceneItemFactory {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{92356474-82D7-4107-B2BB-2A09D5D6D9D9}");
  virtual void CreateItemEx(
      TKVXListBox* AListBox, const TKVXPtr<IKVXInterface>& AItemInfos,
      const TKVXPtr<IKVXFmxSceneItemClickListener>& AListener, bool AIsEnabled, int AInsertIndex,
      const TKVXPtr<IKVXFmxSceneItemMouseDownListener>& AMouseDownListener) = 0;
};

// AddControl and RemoveControl work on one TKVXStyledControl that the caller passes in, not on
// rows of a list box.
class IKVXFmxStyledControlFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{73698F83-8FB6-44B4-BE01-3B3F7B40448B}");
  virtual void AddControl(TKVXStyledControl* AStyledControl,
                          const TKVXPtr<IKVXInterface>& AItemInfos,
                          const TKVXPtr<IKVXFmxSceneItemClickListener>& AListener,
                          bool AIsEnabled) = 0;
  virtual void RemoveControl(TKVXStyledControl* AStyledControl) = 0;
};

// Adapts any callable with the click signature into a click listener: ARef goes to the
// TKVXMethod2Intf base, and FMethod is what each click runs.
class TKVXMethod2ItemClickListener : public TKVXMethod2Intf,
                                     public virtual IKVXFmxSceneItemClickListener {
 public:
  using TMethod = std::function<void(const TKVXPtr<IKVXInterface>&, uint8_t)>;
  TKVXMethod2ItemClickListener(TKVXPtr<IKVXInterface> ARef, TMethod AMethod)
      : TKVXMethod2Intf(std::move(ARef)), FMethod(std::move(AMethod)) {}
  // Both arguments are forwarded unchanged; FMethod must hold a target, since calling an empty
  // std::function throws std::bad_function_call.
  void ClickOnItem(const TKVXPtr<IKVXInterface>& AItemData, uint8_t AClickedControl) override {
    FMethod(AItemData, AClickedControl);
  }

 private:
  TMethod FMethod;
};

// Turns a member function of AObject into a click listener, e.g.
// CreateMethodItemClickListener(this, &TView::OnRowClick). The lambda keeps AObject as a raw
// pointer, and MethodObjectRef(AObject) is what reaches the base as ARef.
template <class T>
TKVXPtr<IKVXFmxSceneItemClickListener> CreateMethodItemClickListener(
    T* AObject, void (T::*AMethod)(const TKVXPtr<IKVXInterface>&, uint8_t)) {
  return MakeKVX<TKVXMethod2ItemClickListener>(
      MethodObjectRef(AObject), [AObject, AMethod](const TKVXPtr<IKVXInterface>& d, uint8_t c) {
        (AObject->*AMethod)(d, c);
      });
}

// A row that holds the factory that built it: the factory and the handlers it installed live as
// long as the row.
class TListBoxItemFactoryAlive : public TKVXListBoxItem {
 public:
  // Passing AOwner to TKVXListBoxItem appends the row to that list box at once, and a null owner
  // leaves it outside any list; the factory reference is taken in the same step.
  TListBoxItemFactoryAlive(TKVXListBox* AOwner, TKVXPtr<IKVXFmxSceneItemFactory> Factory)
      : TKVXListBoxItem(AOwner), FFactoryKeepAlive(std::move(Factory)) {}
  // Nothing in this class reads it; it exists so the factory reference lives and dies with the
  // row.
  TKVXPtr<IKVXFmxSceneItemFactory> FFactoryKeepAlive;
};

// The common steps of item factories.
TKVXControl* FindStyleControl(TKVXStyledControl* AControl, const std::string& AStyleName);
TKVXControl* FindBackgroundControl(TKVXStyledControl* AControl);
// Asserts the listener ("cl") and the clicked control's data ("d"); a disabled control clicks
// nothing.
void FireItemClick(const TKVXPtr<IKVXFmxSceneItemClickListener>& AListener, QObject* AClicked,
                   uint8_t ACode);
// The mouse-down counterpart of FireItemClick, carrying the press position in AX, AY.
void FireItemMouseDown(const TKVXPtr<IKVXFmxSceneItemMouseDownListener>& AListener,
                       QObject* AControl, uint8_t ACode, float AX, float AY);
void ClearItemControl(QObject* AControl);
void ClearItemControlTree(QObject* AControl);
// Asserts the control ("i").
void DetachItemControl(QWidget* AControl);
std::string GetEnabledStyleSuffix(bool AEnabled);
TKVXPtr<TCrossProcParam> CreateCrossProcParam(const std::string& AElementId,
                                              const TKVXPtr<IKVXInterface>& AItemData,
                                              const std::string& AEvent, int AEventTag);
TKVXPtr<TCrossProcParam> CreateCrossClickParam(const std::string& AElementId,
                                               const TKVXPtr<IKVXInterface>& AItemData,
                                               int AEventTag);

// Colours of rows that follow the active style.
QObject* FindChildByName(QObject* AControl, const std::string& AName);
void SetChildShapeFillFromStyle(QObject* AControl, const std::string& AChildName,
                                const std::string& ABrushName);
void SetFirstChildShapeFillFromStyle(QObject* AControl, const std::string& ABrushName);
void SetChildTextColorFromStyle(QObject* AControl, const std::string& AChildName,
                                const std::string& ABrushName);

}  // namespace kvx
