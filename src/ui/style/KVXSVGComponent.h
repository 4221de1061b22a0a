#pragma once
// SVG icons cut from the style folder's template page, drawn on the colour of a style brush and
// reloaded when the theme changes. Main thread only.

#include <string>

#include "ui/html/DadovOrovorHTMLComponentsImpl.h"
#include "ui/style/KVXStylesHelper.h"
#include "ui/style/KVXThemeChanger.h"

namespace kvx {

inline constexpr const char* KSVGTemplateFile = "VarnelContainer.html";

class TKVXSVGComponent : public TFinalizableCrossLayout,
                         public virtual IKVXThemeChangerListener,
                         public virtual IKVXSVGComponent {
 public:
  // Registers with the styles helper's theme changer when there is one.
  TKVXSVGComponent();
  void ThemeChanged(const TKVXPtr<IKVXInterface>& ASender) override;
  void Finalize() override;
  // Loads the fragment on the brush's colour, read from the active style now.
  void Load();

  std::string FFragmentName;
  std::string FBrushName;
};

// The caller owns the component and finalizes it before dropping it. Raises EKVXException when
// the template page cannot be read.
TKVXPtr<TKVXSVGComponent> CreateSVGComponent(const std::string& AFragmentName,
                                             const std::string& ABrushName, QWidget* AParent,
                                             TKVXAlign AAlign);

// The one layout holding the template page, loaded on first use; nullptr after the release.
TKVXPtr<TCrossLayout> SVGTemplateLayout();
void ReleaseSVGTemplateLayout();

}  // namespace kvx
