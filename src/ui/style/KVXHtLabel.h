#pragma once
// A label showing HTML text, styled by a list of CSS texts; a click on a link reports its
// href. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "ui/style/KVXStyleObjects.h"

namespace kvx {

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

  // A click on a link: the label and the link's href.
  std::function<void(QObject* ASender, const std::string& AHref)> OnLinkClick;

 protected:
  // Called after the text or the style list changed.
  virtual void ContentChanged();

 private:
  std::string FText;
  std::vector<std::string> FStyleList;
};

}  // namespace kvx
