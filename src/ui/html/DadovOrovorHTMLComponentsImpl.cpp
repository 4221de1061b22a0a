/*
 * Provides the cross HTML layer over TKVXHtmlNode trees drawn by a THtPanelEx. TCrossElement wraps
 * one node, and each change it makes is passed to TCrossObserver::ReportChange, which calls every
 * registered observer whose watched node is the changed node or one of its ancestors. Each
 * TCrossControl owns an observer on its current document: it refreshes the panel, or counts
 * changes between BeginChange and EndChange. TCrossDocument maps id-plus-event keys to client
 * procedures, and THtCrossAdapter::Run finds a node's document through the process-wide document
 * list and dispatches to that document. Documents and observers join their static lists in their
 * constructors and leave them in their destructors.
 */
#include "ui/html/DadovOrovorHTMLComponentsImpl.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QString>
#include <QVBoxLayout>

#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "ui/html/KVXHtPanelEx.h"
#include "ui/style/KVXStyleObjects.h"

namespace kvx {
namespace {

// Function-local statics, created on first use and never locked.
std::vector<TCrossDocument*>& Documents() {
  static std::vector<TCrossDocument*> list;
  return list;
}
std::vector<TCrossObserver*>& Observers() {
  static std::vector<TCrossObserver*> list;
  return list;
}

// Byte-wise ASCII lowering; the unsigned char cast keeps high bytes valid for std::tolower.
std::string Lower(std::string_view v) {
  std::string s(v);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Declarations of exactly one ":"; others are dropped.
std::vector<std::pair<std::string, std::string>> Declarations(const std::string& AStyle) {
  // Splits on ';' and keeps pieces with exactly one ':', untrimmed. "color: red;a:b:c; ;width:1px"
  // gives ("color", " red") and ("width", "1px"); "a:b:c" and the empty piece are dropped.
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start <= AStyle.size()) {
    size_t end = AStyle.find(';', start);
    if (end == std::string::npos) end = AStyle.size();
    const std::string d = AStyle.substr(start, end - start);
    const size_t colon = d.find(':');
    if (colon != std::string::npos && d.find(':', colon + 1) == std::string::npos)
      out.emplace_back(d.substr(0, colon), d.substr(colon + 1));
    start = end + 1;
  }
  return out;
}

// The normalised form every rewrite emits: "color" and "red" give "color: red; ".
std::string Declaration(std::string_view AName, std::string_view AValue) {
  return std::string(AName) + ": " + std::string(AValue) + "; ";
}

// The file's text: a byte-order mark decides UTF-16, lines are joined with CR LF.
std::string ReadTextFile(const std::string& AFileName) {
  std::ifstream in(AFileName, std::ios::binary);
  // Open and read failures raise EKVXException naming the file.
  if (!in) throw EKVXException::CreateFmt("Cannot open file \"%s\"", AFileName);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) throw EKVXException::CreateFmt("Cannot read file \"%s\"", AFileName);
  QString text;
  // FF FE marks UTF-16 read in host byte order; an odd trailing byte is dropped by the division.
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
    text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                              qsizetype((bytes.size() - 2) / 2));
  else if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) {
    // FE FF marks big-endian UTF-16, assembled byte pair by byte pair.
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units += char16_t((uint8_t(bytes[i]) << 8) | uint8_t(bytes[i + 1]));
    text = QString::fromStdU16String(units);
  } else {
    // Any other text is UTF-8, with a leading UTF-8 byte-order mark removed.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    text = QString::fromUtf8(bytes);
  }
  std::string out;
  // Line ends become CR LF, so "a\r\nb\n" gives "a\r\nb\r\n".
  for (const QString& line : text.split('\n')) {
    if (!out.empty()) out += "\r\n";
    out += (line.endsWith('\r') ? line.chopped(1) : line).toStdString();
  }
  return out;
}

// A null node gives a null element instead of an empty wrapper.
TKVXPtr<ICrossElement> Wrap(TKVXHtmlNode* ANode) {
  if (!ANode) return nullptr;
  return MakeKVX<TCrossElement>(TKVXPtr<TKVXHtmlNode>(ANode));
}

}  // namespace

// AName is not lowered, so only a lower-case name can match; "COLOR:red" is found by "color". The
// value comes back trimmed.
std::string GetStyleTextProperty(const std::string& AStyle, const std::string& AName) {
  for (const auto& [name, value] : Declarations(AStyle))
    if (Lower(TrimSpaceTabCrLf(name)) == AName) return std::string(TrimSpaceTabCrLf(value));
  return {};
}

// The whole text is rebuilt in normalised form. "COLOR:red;width:1px" with "color" and "blue"
// gives "COLOR: blue; width: 1px; ".
std::string SetStyleTextProperty(const std::string& AStyle, const std::string& AName,
                                 const std::string& AValue) {
  std::string out;
  bool found = false;
  for (const auto& [name, value] : Declarations(AStyle)) {
    if (Lower(TrimSpaceTabCrLf(name)) == Lower(AName)) {
      out += Declaration(TrimSpaceTabCrLf(name), AValue);
      found = true;
    } else {
      out += Declaration(TrimSpaceTabCrLf(name), TrimSpaceTabCrLf(value));
    }
  }
  // An absent property is appended at the end.
  if (!found) out += Declaration(TrimSpaceTabCrLf(AName), TrimSpaceTabCrLf(AValue));
  return out;
}

std::string RemoveStyleTextProperty(const std::string& AStyle, const std::string& AName) {
  std::string out;
  for (const auto& [name, value] : Declarations(AStyle))
    if (Lower(TrimSpaceTabCrLf(name)) != Lower(AName))
      out += Declaration(TrimSpaceTabCrLf(name), TrimSpaceTabCrLf(value));
  return out;
}

std::string CutSVGFragment(const std::string& AText, const std::string& AId) {
  const std::string idText = "id=\"" + AId + "\"";
  const size_t at = AText.find(idText);
  // A match at position 0 leaves no room for an opening '<' before it.
  if (at == std::string::npos || at == 0) return {};
  // The nearest '<' before the id opens the tag that carries it.
  const size_t open = AText.rfind('<', at - 1);
  if (open == std::string::npos) return {};
  // The first "</svg>" after the id ends the cut; the 6 added below is that tag's length.
  const size_t close = AText.find("</svg>", at + idText.size());
  if (close == std::string::npos) return {};
  return AText.substr(open, close + 6 - open);
}

// --- elements

std::string TCrossElement::getId() { return getAttribute("id"); }

// Searches from the owning document, so any element finds ids anywhere in its document; a node
// with no document searches only its own subtree.
TKVXPtr<ICrossElement> TCrossElement::getElementById(const std::string& AId) {
  if (!FElement) return nullptr;
  TKVXHtmlNode* root = FElement->OwnerDocument();
  return Wrap((root ? root : FElement.get())->FindById(AId));
}

int TCrossElement::childrenCount() { return FElement ? int(FElement->Children().size()) : 0; }

TKVXPtr<ICrossElement> TCrossElement::getChildren(int AIndex) {
  // Out-of-range and negative indexes give nullptr.
  if (!FElement || AIndex < 0 || size_t(AIndex) >= FElement->Children().size()) return nullptr;
  TKVXHtmlNode* child = FElement->Children()[size_t(AIndex)].get();
  // Text and other non-element children count in childrenCount but give nullptr here.
  return child->IsElement() ? Wrap(child) : nullptr;
}

void TCrossElement::setAttribute(const std::string& AName, const std::string& AValue) {
  if (!FElement) return;
  FElement->SetAttribute(AName, AValue);
  // Observers are told after the attribute is set, so they read the new value.
  TCrossObserver::ReportChange(ECrossObserverInit::coAttributes, TKVXPtr<ICrossElement>(this));
}

std::string TCrossElement::getAttribute(const std::string& AName) {
  return FElement ? FElement->Attribute(AName).value_or(std::string()) : std::string();
}

std::string TCrossElement::getStyleProperty(const std::string& AName) {
  return FElement ? GetStyleTextProperty(getAttribute("style"), AName) : std::string();
}

void TCrossElement::setStyleProperty(const std::string& AName, const std::string& AValue) {
  if (!FElement) return;
  // The whole style attribute is rewritten in normalised form.
  FElement->SetAttribute("style", SetStyleTextProperty(getAttribute("style"), AName, AValue));
  TCrossObserver::ReportChange(ECrossObserverInit::coAttributes, TKVXPtr<ICrossElement>(this));
}

void TCrossElement::removeStyleProperty(const std::string& AName) {
  if (!FElement) return;
  FElement->SetAttribute("style", RemoveStyleTextProperty(getAttribute("style"), AName));
  TCrossObserver::ReportChange(ECrossObserverInit::coAttributes, TKVXPtr<ICrossElement>(this));
}

std::string TCrossElement::getInnertText() {
  return FElement ? FElement->InnerText() : std::string();
}

void TCrossElement::setInnerText(const std::string& AText) {
  if (!FElement) return;
  // A text node: what it holds is never read as markup.
  FElement->RemoveAllChildren();
  FElement->AppendChild(TKVXHtmlNode::NewText(AText));
  TCrossObserver::ReportChange(ECrossObserverInit::coCharacterData, TKVXPtr<ICrossElement>(this));
}

std::string TCrossElement::getInnerHTML() {
  return FElement ? FElement->InnerHTML() : std::string();
}

void TCrossElement::setInnerHTML(const std::string& AHtml) {
  if (!FElement) return;
  FElement->RemoveAllChildren();
  // The fragment is parsed with this element as its context.
  for (const auto& node : ParseHtmlFragment(AHtml, FElement.get())) FElement->AppendChild(node);
  TCrossObserver::ReportChange(ECrossObserverInit::coChildList, TKVXPtr<ICrossElement>(this));
}

std::string TCrossElement::getOuterHTML() {
  return FElement ? FElement->OuterHTML() : std::string();
}

void TCrossElement::setOuterHTML(const std::string& AHtml) {
  // A root or detached element has no place to put the replacement, so nothing happens.
  if (!FElement || !FElement->Parent()) return;
  TKVXHtmlNode* parent = FElement->Parent();
  const auto& siblings = parent->Children();
  // The element's position among its siblings. The new nodes are inserted there in order, so
  // "<a></a><b></b>" puts a then b where the element was.
  size_t index = size_t(
      std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c == FElement; }) -
      siblings.begin());
  // Parsed with the parent as context while this element is still in place.
  const auto nodes = ParseHtmlFragment(AHtml, parent);
  parent->RemoveChild(FElement.get());
  for (const auto& node : nodes) parent->InsertChild(index++, node);
  // Reported on the parent: this element has left the tree.
  TCrossObserver::ReportChange(ECrossObserverInit::coChildList, Wrap(parent));
}

void TCrossElement::focus() {
  if (!FElement) return;
  // The element's document is found through the process-wide list; a document whose control is
  // gone has no panel to focus.
  TCrossDocument* doc = TCrossDocument::Find(FElement->OwnerDocument());
  if (doc && doc->Control() && doc->Control()->Panel()) doc->Control()->Panel()->setFocus();
}

void TCrossElement::addEventListener(const std::string& AEvent) {
  // AEvent "click" sets the attribute "onclick" to a single space.
  if (FElement) FElement->SetAttribute("on" + AEvent, " ");
}

void TCrossElement::RemoveEventListener(const std::string& AEvent) {
  if (FElement) FElement->RemoveAttribute("on" + AEvent);
}

void TCrossElement::ScrollIntoView() {
  if (!FElement) return;
  TCrossDocument* doc = TCrossDocument::Find(FElement->OwnerDocument());
  if (doc && doc->Control() && doc->Control()->Panel())
    doc->Control()->Panel()->ScrollIntoView(FElement.get());
}

std::string TCrossElement::getValue() {
  // Only input elements carry a value; any other tag reads empty and ignores setValue.
  return FElement && FElement->Tag() == "input" ? getAttribute("value") : std::string();
}

void TCrossElement::setValue(const std::string& AValue) {
  if (FElement && FElement->Tag() == "input") FElement->SetAttribute("value", AValue);
}

// --- documents

TCrossDocument::TCrossDocument(TKVXPtr<TKVXHtmlNode> ADocument, TCrossControl* AControl,
                               std::string AFile)
    : TCrossElement(std::move(ADocument)), FControl(AControl), FCurrentFile(std::move(AFile)) {
  // Registered so Find can map a document node back to this wrapper.
  Documents().push_back(this);
}

TCrossDocument::~TCrossDocument() { std::erase(Documents(), this); }

TCrossDocument* TCrossDocument::Find(TKVXHtmlNode* ADocumentNode) {
  if (!ADocumentNode) return nullptr;
  for (TCrossDocument* d : Documents())
    if (d->FElement.get() == ADocumentNode) return d;
  return nullptr;
}

void TCrossDocument::AddEvent(const TKVXPtr<ICrossElement>& AElement, const std::string& AEvent,
                              const TCrossProc& AProc, const TKVXPtr<TCrossProcParam>& AParam) {
  if (!AElement) return;
  // The key is the id followed by the event, so id "save" and "click" give "saveclick".
  const std::string key = AElement->getId() + AEvent;
  if (FAdapterDictionary.count(key))
    throw EKVXException::CreateFmt("Duplicates not allowed (%s)", key);
  // A duplicate throws before anything changes; otherwise the attribute is set, then the binding
  // is stored.
  AElement->addEventListener(AEvent);
  FAdapterDictionary[key] = RCrossAdaptaterData{AProc, AParam};
}

void TCrossDocument::RemoveEvent(const TKVXPtr<ICrossElement>& AElement,
                                 const std::string& AEvent) {
  if (!AElement) return;
  AElement->RemoveEventListener(AEvent);
  // Removing a binding that does not exist only clears the attribute.
  FAdapterDictionary.erase(AElement->getId() + AEvent);
}

void TCrossDocument::RunEvent(const TKVXPtr<ICrossElement>& AElement, const std::string& Event) {
  if (AElement) Dispatch(AElement->getId(), Event);
}

bool TCrossDocument::Dispatch(const std::string& AId, const std::string& AEvent) {
  // Elements without an id never dispatch.
  if (AId.empty()) return false;
  auto it = FAdapterDictionary.find(AId + AEvent);
  // A binding with no procedure or no parameter is treated as absent.
  if (it == FAdapterDictionary.end() || !it->second.Proc || !it->second.Param) return false;
  // Copies: the procedure may remove its own binding.
  const TCrossProc proc = it->second.Proc;
  const TKVXPtr<TCrossProcParam> param = it->second.Param;
  proc(param.get());
  return true;
}

// The third argument is ignored.
void THtCrossAdapter::Run(TKVXHtmlNode* AElement, const std::string& AEvent, const std::string&) {
  if (!AElement) return;
  const std::string id = AElement->Attribute("id").value_or(std::string());
  if (id.empty()) return;
  if (TCrossDocument* doc = TCrossDocument::Find(AElement->OwnerDocument())) {
    // Keeps the document alive while its procedure runs, since the procedure may reload the
    // control that holds it.
    TKVXPtr<ICrossDocument> keep(doc);
    doc->Dispatch(id, AEvent);
  }
}

size_t CrossDocumentCount() { return Documents().size(); }
size_t CrossObserverCount() { return Observers().size(); }

// --- observers

TCrossObserver::TCrossObserver(TCrossObserverProc ACallback) : FCallback(std::move(ACallback)) {
  // Registered so ReportChange reaches this observer.
  Observers().push_back(this);
}

TCrossObserver::~TCrossObserver() {
  // Cleared first: ReportChange skips observers without a callback.
  FCallback = nullptr;
  Disconnect();
  std::erase(Observers(), this);
}

// One element per observer; a second Observe replaces the first.
void TCrossObserver::Observe(const TKVXPtr<ICrossElement>& AElement, TCrossObserverConfig AConfig) {
  FItem = AElement;
  FConfig = AConfig;
}

void TCrossObserver::Disconnect() {
  FItem = nullptr;
  FConfig = 0;
}

void TCrossObserver::ReportChange(ECrossObserverInit AKind,
                                  const TKVXPtr<ICrossElement>& AElement) {
  if (!AElement) return;
  TKVXHtmlNode* changed = AElement->TagObject();
  // Iterates a copy and rechecks each entry against the live list, so a callback that creates or
  // destroys observers does not disturb the loop; a destroyed observer is skipped, and a new one
  // waits for the next change.
  const std::vector<TCrossObserver*> observers = Observers();
  for (TCrossObserver* o : observers) {
    if (std::find(Observers().begin(), Observers().end(), o) == Observers().end()) continue;
    if (!o->FCallback || !(o->FConfig & CrossObserverBit(AKind)) || !o->FItem) continue;
    TKVXHtmlNode* observed = o->FItem->TagObject();
    // A change on the observed node or any node below it matches. A control watching its document
    // with all bits set hears every change inside it.
    if (changed == observed || (changed && changed->HasAncestor(observed))) {
      TKVXPtr<ICrossObserver> keep(o);
      // Kept alive and called through a copy, so the callback may disconnect or release its own
      // observer.
      const TCrossObserverProc callback = o->FCallback;
      callback(RCrossObserverRecord{AKind, AElement}, o);
    }
  }
}

// --- controls

TCrossControl::TCrossControl() : Fhtpanel(new THtPanelEx()) {
  // The observer only forwards to Changed, so any reported change in the document refreshes or
  // counts.
  FObserver =
      MakeKVX<TCrossObserver>([this](const RCrossObserverRecord&, ICrossObserver*) { Changed(); });
}

TCrossControl::~TCrossControl() {
  // The document may outlive this control through other references, so it is told to forget the
  // control.
  if (auto* doc = dynamic_cast<TCrossDocument*>(FDocument.get())) doc->ForgetControl();
  FObserver = nullptr;
  // A panel already deleted by its parent reads null here, and deleting null does nothing.
  delete Fhtpanel.data();
}

THtPanelEx* TCrossControl::Panel() const { return Fhtpanel.data(); }

void TCrossControl::Changed() {
  // While batching, changes are counted and EndChange refreshes once.
  if (FChanging) {
    ++FChangedCount;
    return;
  }
  if (Fhtpanel) Fhtpanel->Refresh();
}

void TCrossControl::LoadDocument(TKVXPtr<TKVXHtmlNode> ADom, const std::string& AFile,
                                 const TCrossProc& AOnload) {
  // The replaced document stops pointing at this control.
  if (auto* old = dynamic_cast<TCrossDocument*>(FDocument.get())) old->ForgetControl();
  std::string baseDir;
  // The file's directory becomes the base for relative resources; pages loaded from strings or
  // URLs get an empty base.
  if (!AFile.empty()) baseDir = std::filesystem::path(AFile).parent_path().string();
  FDocument = MakeKVX<TCrossDocument>(ADom, this, AFile);
  // CrossObserveAll sets all four bits, so the control hears every kind of change.
  FObserver->Observe(FDocument, CrossObserveAll);
  if (Fhtpanel) Fhtpanel->SetDocument(ADom, baseDir);
  // Load procedures receive nullptr, as the header states.
  if (AOnload) AOnload(nullptr);
}

void TCrossControl::LoadHTMLFromFile(const std::string& FileName, const TCrossProc& AOnloadEvent) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw EKVXException::CreateFmt("Cannot open file \"%s\"", FileName);
  // The raw bytes go to the parser without the byte-order mark handling that ReadTextFile applies.
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  LoadDocument(ParseHtmlDocument(text), FileName, AOnloadEvent);
}

void TCrossControl::LoadHTMLFromURL(const std::string& url, const TCrossProc& AOnloadEvent) {
  if (url.rfind("file://", 0) == 0) return LoadHTMLFromFile(url.substr(7), AOnloadEvent);
  std::string html;
  const size_t comma = url.find(',');
  // Everything after the first comma is the body; ";base64" before it selects base64, and
  // otherwise the body is percent-decoded, so "data:text/html,a%20b" gives "a b".
  if (url.rfind("data:", 0) == 0 && comma != std::string::npos) {
    const std::string head = url.substr(0, comma), body = url.substr(comma + 1);
    html = head.find(";base64") != std::string::npos
               ? QByteArray::fromBase64(QByteArray::fromStdString(body)).toStdString()
               : QByteArray::fromPercentEncoding(QByteArray::fromStdString(body)).toStdString();
  } else {
    // Only the length is logged, and an empty page is still loaded, so the onload procedure runs
    // anyway.
    UtilsLogWarning(this, "Only local pages are shown; refused a URL of %d characters",
                    int(url.size()));
  }
  LoadDocument(ParseHtmlDocument(html), "", AOnloadEvent);
}

void TCrossControl::LoadHTMLFromStrs(const std::vector<std::string>& AStrs,
                                     const TCrossProc& AOnloadEvent) {
  std::string html;
  // Each string becomes one line ending in CR LF.
  for (const std::string& line : AStrs) html += line + "\r\n";
  LoadDocument(ParseHtmlDocument(html), "", AOnloadEvent);
}

void TCrossControl::LoadSVGFromControl(const TKVXPtr<ICrossControl>& AControl,
                                       const std::string& AId, const TCrossProc& AOnloadEvent,
                                       const std::string& ABackgroundColor) {
  // A full-size page whose background is the escaped colour; the SVG cut from the other control
  // follows it.
  std::vector<std::string> lines = {"<html style=\"width: 100%; height: 100%;\">",
                                    "<body style=\"width: 100%; height: 100%; min-width: 100%; "
                                    "min-height: 100%; background-color: " +
                                        HtmlEscape(ABackgroundColor, true) + ";\">"};
  // Without a control the page holds only the background; getSVGFragment can throw when the file
  // cannot be read.
  if (AControl) lines.push_back(AControl->getSVGFragment(AId));
  LoadHTMLFromStrs(lines, AOnloadEvent);
}

std::string TCrossControl::getFragment(const std::string& AId) {
  if (!FDocument) return {};
  const TKVXPtr<ICrossElement> e = FDocument->getElementById(AId);
  return e ? e->getOuterHTML() : std::string();
}

std::string TCrossControl::getSVGFragment(const std::string& AId) {
  // Only documents loaded from a file have a current file; each call reads that file from disk
  // again.
  if (!FDocument || FDocument->GetCurrentFile().empty()) return {};
  return CutSVGFragment(ReadTextFile(FDocument->GetCurrentFile()), AId);
}

void TCrossControl::ScrollIntoView(const TKVXPtr<ICrossElement>& AElement) {
  if (AElement) AElement->ScrollIntoView();
}

void TCrossControl::BeginChange() {
  // Batches do not nest: a second BeginChange is ignored, and the first EndChange ends the batch.
  if (FChanging) return;
  FChanging = true;
  FChangedCount = 0;
}

void TCrossControl::EndChange() {
  if (!FChanging) return;
  FChanging = false;
  // One refresh covers any number of changes in the batch; a batch without changes causes none.
  if (FChangedCount > 0 && Fhtpanel) Fhtpanel->Refresh();
  FChangedCount = 0;
}

void TCrossControl::SetScrollBottom(bool AValue) {
  if (Fhtpanel) Fhtpanel->FScrollBottom = AValue;
}

bool TCrossControl::GetScrollBottom() { return Fhtpanel && Fhtpanel->FScrollBottom; }

// --- layouts

TCrossLayout::TCrossLayout() : FLayout(new TKVXLayout()) {
  // The panel fills the layout without margins and becomes its child.
  auto* fill = new QVBoxLayout(FLayout);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(Fhtpanel);
}

// Deleting the layout also deletes the panel inside it, so the base destructor finds the panel
// pointer null.
TCrossLayout::~TCrossLayout() { delete FLayout.data(); }

QWidget* TCrossLayout::getFmxControl() { return FLayout; }

TFinalizableCrossLayout::TFinalizableCrossLayout() = default;

TFinalizableCrossLayout::~TFinalizableCrossLayout() {
  // Unless finalization checks are disabled, the destructor checks the count of Finalize calls.
  if (!FFinalizableDisabled)
    CheckFinalizeCalledCount(FFinalizeCalledCount, false, "TFinalizableCrossLayout");
}

}  // namespace kvx
