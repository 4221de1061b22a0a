/*
 * Fills the label with a single HTML panel through a margin-free layout, with both scroll bars off
 * and a transparent viewport, and forwards the panel's anchor clicks to OnLinkClick with the label
 * as sender. Every change to the text or the style list rebuilds the panel: the CSS entries are
 * joined with newlines and set as user CSS, and the whole text is parsed again.
 */
#include "ui/style/KVXHtLabel.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/html/KVXHtPanelEx.h"
#include "ui/html/KVXHtmlDom.h"

namespace kvx {

TKVXHtLabel::TKVXHtLabel(QWidget* AParent) : TKVXControl(AParent), FPanel(new THtPanelEx(this)) {
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(FPanel);
  FPanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FPanel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FPanel->viewport()->setAutoFillBackground(false);
  FPanel->OnAnchorClick = [this](const std::string& AHref, TKVXHtmlNode* AElement) {
    if (OnLinkClick) OnLinkClick(this, AHref, AElement);
  };
}

TKVXHtLabel::~TKVXHtLabel() = default;

void TKVXHtLabel::SetText(const std::string& AHtml) {
  FText = AHtml;
  ContentChanged();
}

void TKVXHtLabel::AddStyle(const std::string& ACss) {
  FStyleList.push_back(ACss);
  ContentChanged();
}

void TKVXHtLabel::ClearStyles() {
  FStyleList.clear();
  ContentChanged();
}

void TKVXHtLabel::ContentChanged() {
  std::string css;
  for (const std::string& line : FStyleList) css += line + "\n";
  FPanel->SetUserCss(css);
  FPanel->SetDocument(ParseHtmlDocument(FText), "");
}

}  // namespace kvx
