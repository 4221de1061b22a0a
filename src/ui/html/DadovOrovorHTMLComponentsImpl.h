/*
 * Declares the adapters that expose TKVXHtmlNode trees through the ICross* interfaces, and the
 * THtPanelEx widget through ICrossControl. TCrossElement wraps one node. TCrossDocument adds the
 * current file name, a table of event bindings and a link to its TCrossControl. TCrossControl
 * holds the current document, an observer and a guarded pointer to the panel. TCrossLayout and
 * TFinalizableCrossLayout add a layout widget and a finalize counter on top of the control.
 * THtCrossAdapter is the static entry that the panel calls when a clicked element carries an
 * onclick attribute.
 */
#pragma once
// The DOM layer over our own DOM and the HTML panel: elements, documents, controls, layouts,
// observers and the script adapter. Main thread only.

#include <map>

#include <QPointer>

#include "foundation/object/KVXFinalizable.h"
#include "ui/html/DadovOrovor.h"
#include "ui/html/KVXHtmlDom.h"

namespace kvx {

class THtPanelEx;
class TKVXLayout;
class TCrossControl;

// Holds its node through TKVXPtr, so the node stays alive at least as long as the wrapper.
// TagObject hands out the raw pointer without taking a hold, so that pointer is valid only while
// this wrapper or another holder keeps the node.
class TCrossElement : public TKVXInterfacedObject, public virtual ICrossElement {
 public:
  explicit TCrossElement(TKVXPtr<TKVXHtmlNode> AElement) : FElement(std::move(AElement)) {}
  std::string getId() override;
  TKVXPtr<ICrossElement> getElementById(const std::string& AId) override;
  int childrenCount() override;
  TKVXPtr<ICrossElement> getChildren(int AIndex) override;
  void setAttribute(const std::string& AName, const std::string& AValue) override;
  std::string getAttribute(const std::string& AName) override;
  std::string getStyleProperty(const std::string& AName) override;
  void setStyleProperty(const std::string& AName, const std::string& AValue) override;
  void removeStyleProperty(const std::string& AName) override;
  std::string getInnertText() override;
  void setInnerText(const std::string& AText) override;
  std::string getInnerHTML() override;
  void setInnerHTML(const std::string& AHtml) override;
  std::string getOuterHTML() override;
  void setOuterHTML(const std::string& AHtml) override;
  void focus() override;
  void addEventListener(const std::string& AEvent) override;
  void RemoveEventListener(const std::string& AEvent) override;
  void ScrollIntoView() override;
  std::string getValue() override;
  void setValue(const std::string& AValue) override;
  TKVXHtmlNode* TagObject() override { return FElement.get(); }

 protected:
  TKVXPtr<TKVXHtmlNode> FElement;
};

// Inherits every element method from TCrossElement and adds the file name, the event bindings and
// the control link. Only the bindings and the control pointer are kept per document.
class TCrossDocument : public TCrossElement, public virtual ICrossDocument {
 public:
  TCrossDocument(TKVXPtr<TKVXHtmlNode> ADocument, TCrossControl* AControl, std::string AFile);
  ~TCrossDocument() override;
  std::string GetCurrentFile() override { return FCurrentFile; }
  void SetCurrentFile(const std::string& AValue) override { FCurrentFile = AValue; }
  void AddEvent(const TKVXPtr<ICrossElement>& AElement, const std::string& AEvent,
                const TCrossProc& AProc, const TKVXPtr<TCrossProcParam>& AParam) override;
  void RemoveEvent(const TKVXPtr<ICrossElement>& AElement, const std::string& AEvent) override;
  void RunEvent(const TKVXPtr<ICrossElement>& AElement, const std::string& Event) override;

  // Returns nullptr once ForgetControl has run, so callers must test the result before using it.
  TCrossControl* Control() const { return FControl; }
  void ForgetControl() { FControl = nullptr; }
  // Runs the procedure bound to id + event; false when there is none.
  bool Dispatch(const std::string& AId, const std::string& AEvent);
  // The live document whose DOM is ANode's document, or nullptr.
  static TCrossDocument* Find(TKVXHtmlNode* ADocumentNode);

 private:
  TCrossControl* FControl;  // not counted; cleared when the control goes
  // Looked up by Dispatch. Being a std::map, it keeps at most one binding per key and walks them
  // in key order.
  std::map<std::string, RCrossAdaptaterData> FAdapterDictionary;
  // A plain value that the two accessors above return and replace. Nothing here checks that it
  // names an existing file.
  std::string FCurrentFile;
};

class TCrossObserver : public TKVXInterfacedObject, public virtual ICrossObserver {
 public:
  explicit TCrossObserver(TCrossObserverProc ACallback);
  ~TCrossObserver() override;
  void Observe(const TKVXPtr<ICrossElement>& AElement, TCrossObserverConfig AConfig) override;
  void Disconnect() override;

  // Tells every observer of the process that AElement changed.
  static void ReportChange(ECrossObserverInit AKind, const TKVXPtr<ICrossElement>& AElement);

 private:
  TCrossObserverProc FCallback;
  TKVXPtr<ICrossElement> FItem;
  // Zero until a configuration is given, just as FItem starts as an empty pointer.
  TCrossObserverConfig FConfig = 0;
};

class TCrossControl : public TKVXInterfacedObject,
                      public virtual ICrossFixes,
                      public virtual ICrossControl {
 public:
  TCrossControl();
  ~TCrossControl() override;
  void LoadHTMLFromFile(const std::string& FileName, const TCrossProc& AOnloadEvent) override;
  void LoadHTMLFromURL(const std::string& url, const TCrossProc& AOnloadEvent) override;
  void LoadHTMLFromStrs(const std::vector<std::string>& AStrs,
                        const TCrossProc& AOnloadEvent) override;
  void LoadSVGFromControl(const TKVXPtr<ICrossControl>& AControl, const std::string& AId,
                          const TCrossProc& AOnloadEvent,
                          const std::string& ABackgroundColor) override;
  // Shares the held document rather than a copy. It is empty until something assigns FDocument.
  TKVXPtr<ICrossDocument> getDocument() override { return FDocument; }
  std::string getFragment(const std::string& AId) override;
  std::string getSVGFragment(const std::string& AId) override;
  void ScrollIntoView(const TKVXPtr<ICrossElement>& AElement) override;
  void BeginChange() override;
  void EndChange() override;
  void SetScrollBottom(bool AValue) override;
  bool GetScrollBottom() override;

  THtPanelEx* Panel() const;

 protected:
  void LoadDocument(TKVXPtr<TKVXHtmlNode> ADom, const std::string& AFile,
                    const TCrossProc& AOnload);
  void Changed();

  TKVXPtr<ICrossDocument> FDocument;
  TKVXPtr<ICrossObserver> FObserver;
  // FChanging and FChangedCount are the state behind BeginChange, EndChange and Changed. They
  // start outside any change, with nothing counted.
  bool FChanging = false;
  int FChangedCount = 0;
  // A QPointer clears itself when the panel widget is destroyed elsewhere, so Panel() can yield
  // nullptr and callers must test it.
  QPointer<THtPanelEx> Fhtpanel;
};

class TCrossLayout : public TCrossControl, public virtual ICrossLayout {
 public:
  TCrossLayout();
  ~TCrossLayout() override;
  QWidget* getFmxControl() override;

 protected:
  // Guarded in the same way as Fhtpanel: it reads as null once the layout widget is gone, so
  // getFmxControl's result must be tested.
  QPointer<TKVXLayout> FLayout;
};

class TFinalizableCrossLayout : public TCrossLayout,
                                public virtual IKVXFinalizable,
                                public virtual IKVXIsFinalized {
 public:
  TFinalizableCrossLayout();
  ~TFinalizableCrossLayout() override;
  // Only counts calls and releases nothing. IsFinalized turns true at the first call, and later
  // calls just raise the count.
  void Finalize() override { ++FFinalizeCalledCount; }
  bool IsFinalized() override { return FFinalizeCalledCount > 0; }

 protected:
  int32_t FFinalizeCalledCount = 0;
  bool FFinalizableDisabled = false;
};

// The panel's script adapter: an element's event runs what its document bound to id + event.
// The script text is not run.
class THtCrossAdapter {
 public:
  // Receives the node as a raw pointer. THtPanelEx::ClickAt keeps both the node and the whole DOM
  // held through TKVXPtr while this runs.
  static void Run(TKVXHtmlNode* AElement, const std::string& AEvent, const std::string& AScript);
};

// The live documents and observers (tests look at their counts).
size_t CrossDocumentCount();
// Free functions, so a test can read both counts without holding any document or observer.
size_t CrossObserverCount();

}  // namespace kvx
