#pragma once
// The DOM-like layer views draw HTML through: elements, documents, controls that load and show
// them, observers of changes, event bindings to client procedures, batching, and SVG fragments
// cut from a template file. Main thread only; the process-wide lists have no lock.

#include <functional>
#include <string>
#include <vector>

#include "foundation/object/KVXInterface.h"

class QWidget;

namespace kvx {

class TKVXHtmlNode;

// What a bound element event hands to its procedure.
class TCrossProcParam : public TKVXInterfacedObject {
 public:
  std::string ElementId;
  TKVXPtr<IKVXInterface> ItemInfos;  // the item the element shows
  std::string Event;
  int EventTag = 0;
};

// AParam is nullptr for load events.
using TCrossProc = std::function<void(TCrossProcParam* AParam)>;

enum class ECrossObserverInit {
  coSubtree = 0,
  coChildList = 1,
  coAttributes = 2,
  coCharacterData = 3
};
using TCrossObserverConfig = unsigned;  // bit n for ECrossObserverInit n
constexpr TCrossObserverConfig CrossObserveAll = 0xF;
constexpr TCrossObserverConfig CrossObserverBit(ECrossObserverInit AKind) {
  return 1u << static_cast<unsigned>(AKind);
}

class ICrossElement;
class ICrossObserver;

struct RCrossObserverRecord {
  ECrossObserverInit init;
  TKVXPtr<ICrossElement> target;
};

using TCrossObserverProc =
    std::function<void(const RCrossObserverRecord& ARecord, ICrossObserver* AObserver)>;

struct RCrossAdaptaterData {
  TCrossProc Proc;
  TKVXPtr<TCrossProcParam> Param;
};

class ICrossElement : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D154D1BD-B6D3-4E92-9EAB-392CBE1DB267}");
  virtual std::string getId() = 0;
  virtual TKVXPtr<ICrossElement> getElementById(const std::string& AId) = 0;
  virtual int childrenCount() = 0;
  virtual TKVXPtr<ICrossElement> getChildren(int AIndex) = 0;
  virtual void setAttribute(const std::string& AName, const std::string& AValue) = 0;
  virtual std::string getAttribute(const std::string& AName) = 0;
  virtual std::string getStyleProperty(const std::string& AName) = 0;
  virtual void setStyleProperty(const std::string& AName, const std::string& AValue) = 0;
  virtual void removeStyleProperty(const std::string& AName) = 0;
  virtual std::string getInnertText() = 0;
  virtual void setInnerText(const std::string& AText) = 0;
  virtual std::string getInnerHTML() = 0;
  virtual void setInnerHTML(const std::string& AHtml) = 0;
  virtual std::string getOuterHTML() = 0;
  virtual void setOuterHTML(const std::string& AHtml) = 0;
  virtual void focus() = 0;
  virtual void addEventListener(const std::string& AEvent) = 0;
  virtual void RemoveEventListener(const std::string& AEvent) = 0;
  virtual void ScrollIntoView() = 0;
  virtual std::string getValue() = 0;
  virtual void setValue(const std::string& AValue) = 0;
  virtual TKVXHtmlNode* TagObject() = 0;
};

class ICrossDocument : public virtual ICrossElement {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7EDF2C22-117D-4BBB-8F13-977EDBBE5233}");
  virtual std::string GetCurrentFile() = 0;
  virtual void SetCurrentFile(const std::string& AValue) = 0;
  // Raises EKVXException for an element and event already bound.
  virtual void AddEvent(const TKVXPtr<ICrossElement>& AElement, const std::string& AEvent,
                        const TCrossProc& AProc, const TKVXPtr<TCrossProcParam>& AParam) = 0;
  virtual void RemoveEvent(const TKVXPtr<ICrossElement>& AElement, const std::string& AEvent) = 0;
  virtual void RunEvent(const TKVXPtr<ICrossElement>& AElement, const std::string& Event) = 0;
};

class ICrossControl : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{AF3747F6-F21F-4BC4-8CF4-66D3E575AB0F}");
  virtual void LoadHTMLFromFile(const std::string& FileName, const TCrossProc& AOnloadEvent) = 0;
  // Only file: and data: URLs load; others give an empty page and a warning.
  virtual void LoadHTMLFromURL(const std::string& url, const TCrossProc& AOnloadEvent) = 0;
  virtual void LoadHTMLFromStrs(const std::vector<std::string>& AStrs,
                                const TCrossProc& AOnloadEvent) = 0;
  virtual void LoadSVGFromControl(const TKVXPtr<ICrossControl>& AControl, const std::string& AId,
                                  const TCrossProc& AOnloadEvent,
                                  const std::string& ABackgroundColor) = 0;
  virtual TKVXPtr<ICrossDocument> getDocument() = 0;
  virtual std::string getFragment(const std::string& AId) = 0;
  // Raises EKVXException when the current file cannot be read.
  virtual std::string getSVGFragment(const std::string& AId) = 0;
  virtual void ScrollIntoView(const TKVXPtr<ICrossElement>& AElement) = 0;
  virtual void BeginChange() = 0;
  virtual void EndChange() = 0;
};

class ICrossLayout : public virtual ICrossControl {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{AC627FD7-3B4B-42A0-B9F8-E5B8EF29FE54}");
  virtual QWidget* getFmxControl() = 0;
};

class ICrossFixes : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{466F6C6C-6F77-2074-6865-207769746368}");
  virtual void SetScrollBottom(bool AValue) = 0;
  virtual bool GetScrollBottom() = 0;
};

class ICrossObserver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A5E31EF1-FD9F-43A9-9FAC-38F8B115CB5E}");
  virtual void Observe(const TKVXPtr<ICrossElement>& AElement, TCrossObserverConfig AConfig) = 0;
  virtual void Disconnect() = 0;
};

// Inline style text: read, set and remove one declaration (names in lower case match).
std::string GetStyleTextProperty(const std::string& AStyle, const std::string& AName);
std::string SetStyleTextProperty(const std::string& AStyle, const std::string& AName,
                                 const std::string& AValue);
std::string RemoveStyleTextProperty(const std::string& AStyle, const std::string& AName);
// The text from the "<" before id="AId" to the first "</svg>" after it; empty when either is
// missing.
std::string CutSVGFragment(const std::string& AText, const std::string& AId);

}  // namespace kvx
