#include "ui/style/KVXHtLabel.h"

namespace kvx {

TKVXHtLabel::TKVXHtLabel(QWidget* AParent) : TKVXControl(AParent) {}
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

void TKVXHtLabel::ContentChanged() { update(); }

}  // namespace kvx
