#pragma once
// A label showing HTML text through the HTML panel, styled by a list of CSS texts; a click on a
// link reports its href and anchor element. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "ui/style/KVXStyleObjects.h"

namespace kvx {

class THtPanelEx;
class TKVXHtmlNode;

class TKVXHtLabel : public TKVXControl {
 public:
  explicit TKVXHtLabel(QWidget* AParent = nullptr);
  ~TKVXHtLabel() override;

  const std::string& Text() const { return FText; }
  void SetText(const std::string& AHtml);
  // One CSS text per entry, applied in order after the built-in rules.
  const std::vector<std::string>& StyleList() const { return FStyleList; }
  void AddStyle(const std::string& ACss);
  void ClearStyles();
  THtPanelEx* Panel() const { return FPanel; }

  // A click on a link: the label, the link's href and its anchor element.
  std::function<void(QObject* ASender, const std::string& AHref, TKVXHtmlNode* AElement)>
      OnLinkClick;

 private:
  void ContentChanged();
  std::string FText;
  std::vector<std::string> FStyleList;
  THtPanelEx* FPanel;
};

}  // namespace kvx
