#pragma once
// The HTML panel: a scroll area painting a DOM of ours as the layout engine lays it out. Every
// refresh lays out anew from the DOM. It loads nothing from the network: images and style sheets
// come only from data: URLs and files below the document's folder; no script runs, elements
// with "on..." attributes report their events to the script adapter. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include <QRect>
#include <QScrollArea>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class TKVXHtmlNode;

class THtPanelEx : public QScrollArea {
 public:
  explicit THtPanelEx(QWidget* AParent = nullptr);
  ~THtPanelEx() override;

  // The DOM shown (held), and the folder its local files are looked for in ("" for none).
  void SetDocument(const TKVXPtr<TKVXHtmlNode>& ADocument, const std::string& ABaseDir);
  TKVXHtmlNode* Document() const;
  // CSS applied after the built-in rules (labels' style lists), from the next refresh on.
  void SetUserCss(std::string ACss);
  // Lays the page out anew from the DOM and repaints it.
  void Refresh();
  // Lays out HTML text as it is, without a DOM of ours: the layout engine's own share of a
  // refresh, for measurements.
  void LayoutHtmlText(const std::string& AHtml);
  int RefreshCount() const;
  int ContentHeight() const;
  // Keeps the bottom of the content in view while it is taller than the panel.
  bool FScrollBottom = false;
  void ScrollIntoView(const TKVXHtmlNode* AElement);
  // An element's box in page coordinates; empty when it has none.
  QRect ElementRect(const TKVXHtmlNode* AElement) const;
  // What a left click at APagePoint does: follows a link or reports the element's event.
  void ClickAt(QPoint APagePoint);
  // The native look of the panel from the active style.
  void SetStyleLookup(const std::string& ALookup);

  // A click on a link: its href and the anchor element.
  std::function<void(const std::string& AHref, TKVXHtmlNode* AElement)> OnAnchorClick;

  struct TImpl;

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;

 private:
  void Relayout();
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace kvx
