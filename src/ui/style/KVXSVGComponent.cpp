/*
 * All components share one template layout, kept in a function-local static and loaded from the
 * style folder on first use. Each component draws its fragment of that page on the colour of its
 * brush, listens to the theme changer and reloads on each theme change; Finalize stops the
 * listening.
 */
#include "ui/style/KVXSVGComponent.h"

#include <fmt/printf.h>

#include "foundation/os/KVXPath.h"
#include "ui/html/KVXHtPanelEx.h"
#include "ui/style/KVXStylesHelperImpl.h"

namespace kvx {
namespace {
TKVXPtr<TCrossLayout>& TemplateLayout() {
  static TKVXPtr<TCrossLayout> layout;
  return layout;
}
}  // namespace

TKVXPtr<TCrossLayout> SVGTemplateLayout() {
  TKVXPtr<TCrossLayout>& layout = TemplateLayout();
  if (!layout) {
    auto made = MakeKVX<TCrossLayout>();
    made->LoadHTMLFromFile(StyleDir() + "/" + KSVGTemplateFile, nullptr);
    // Stored only after loading, so a load that throws leaves it empty and the next call tries
    // again.
    layout = made;
  }
  return layout;
}

void ReleaseSVGTemplateLayout() { TemplateLayout() = nullptr; }

TKVXSVGComponent::TKVXSVGComponent() {
  Fhtpanel->SetStyleLookup("HtPanelSVGStyle");
  Fhtpanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Fhtpanel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (auto changer = KVXStylesHelper()->ThemeChanger())
    changer->AddListener(TKVXPtr<IKVXThemeChangerListener>(this));
}

void TKVXSVGComponent::ThemeChanged(const TKVXPtr<IKVXInterface>&) { Load(); }

void TKVXSVGComponent::Finalize() {
  TFinalizableCrossLayout::Finalize();
  if (auto changer = KVXStylesHelper()->ThemeChanger())
    changer->RemoveListener(TKVXPtr<IKVXThemeChangerListener>(this));
}

void TKVXSVGComponent::Load() {
  // Formats the whole AARRGGBB value in hex, alpha included: 0xFF336699 gives "#FF336699".
  const std::string colour = fmt::sprintf("#%X", KVXStylesHelper()->GetBrushColor(FBrushName));
  LoadSVGFromControl(SVGTemplateLayout(), FFragmentName, nullptr, colour);
}

TKVXPtr<TKVXSVGComponent> CreateSVGComponent(const std::string& AFragmentName,
                                             const std::string& ABrushName, QWidget* AParent,
                                             TKVXAlign AAlign) {
  auto component = MakeKVX<TKVXSVGComponent>();
  // Set before Load, which reads both.
  component->FFragmentName = AFragmentName;
  component->FBrushName = ABrushName;
  component->Load();
  auto* layout = dynamic_cast<TKVXControl*>(component->getFmxControl());
  layout->setParent(AParent);
  layout->SetAlign(AAlign);
  layout->show();
  return component;
}

}  // namespace kvx
