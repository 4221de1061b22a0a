#pragma once
// Styled controls: a control whose look is built from a template of the active style. The
// template's elements become child widgets of the control, in order, below its own content;
// OnApplyStyleLookup fires after each build. Main thread only.

#include <map>
#include <string>

#include <QComboBox>
#include <QPointer>

#include "ui/style/KVXStyleObjects.h"

namespace kvx {

class TKVXStyledControl : public TKVXControl {
 public:
  explicit TKVXStyledControl(QWidget* AParent = nullptr);
  ~TKVXStyledControl() override;

  const std::string& StyleLookup() const { return FStyleLookup; }
  // Takes effect at the next application (the control is marked as needing one).
  void SetStyleLookup(std::string ALookup);
  // Marks the style as needing an application; it happens on the next main-loop turn, when the
  // control is shown, or at ApplyStyleLookup, whichever comes first.
  void NeedStyleLookup();
  bool NeedsStyleLookup() const { return FNeedStyleLookup; }
  // Builds the style now when it needs building.
  void ApplyStyleLookup();
  // An element of the applied style by style name (not cloned), or nullptr.
  QObject* FindStyleResource(std::string_view AName) const;
  // The applied template's root, or nullptr.
  TKVXControl* StyleRoot() const { return FStyleRoot; }
  // Text for the style element of that name, kept across style applications.
  void SetStylesData(const std::string& AName, const std::string& AValue);
  std::string StylesData(const std::string& AName) const;
  // How a disabled control is drawn.
  double DisabledOpacity() const { return FDisabledOpacity; }
  void SetDisabledOpacity(double AOpacity);

  TKVXSenderEvent OnApplyStyleLookup;

  // Used when StyleLookup is empty or names no template.
  virtual std::string DefaultStyleLookup() const { return {}; }
  bool SetStyleProperty(const std::string& AName, const TKVXStyleValue& AValue) override;

 protected:
  // After the elements are built, before OnApplyStyleLookup.
  virtual void ApplyStyle();
  void showEvent(QShowEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

 private:
  void FreeStyle();
  std::string FStyleLookup;
  bool FNeedStyleLookup = true;
  bool FApplyQueued = false;
  double FDisabledOpacity = 0.6;
  QPointer<TKVXControl> FStyleRoot;
  std::map<std::string, std::string> FStylesData;
};

// A styled control with a caption and text settings; the style's "text" element shows them.
class TKVXTextControl : public TKVXStyledControl,
                        public IKVXTextSettingsObject,
                        public IKVXCaption {
 public:
  enum class TStyledSetting : unsigned {
    ssFamily = 1,
    ssSize = 2,
    ssStyle = 4,
    ssFontColor = 8,
    ssOther = 16
  };
  KVX_ENUM_FLAGS_MEMBER(TStyledSetting);
  using TKVXStyledControl::TKVXStyledControl;

  std::string Text() const override { return FText; }
  void SetText(const std::string& AText) override;
  TKVXTextSettings& TextSettings() override { return FTextSettings; }
  // The style's text settings for the parts in StyledSettings, the control's own for the rest.
  TKVXTextSettings ResultingTextSettings() const override;
  void TextSettingsChanged() override;
  TStyledSetting StyledSettings = TStyledSetting::ssFamily | TStyledSetting::ssSize |
                                  TStyledSetting::ssStyle | TStyledSetting::ssFontColor |
                                  TStyledSetting::ssOther;

 protected:
  void ApplyStyle() override;

 private:
  void PushText();
  std::string FText;
  TKVXTextSettings FTextSettings;
  TKVXTextSettings FStyleTextSettings;
  bool FHasStyleText = false;
};

enum class TKVXModalResult {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8
};

class TKVXButton : public TKVXTextControl {
 public:
  using TKVXTextControl::TKVXTextControl;
  std::string DefaultStyleLookup() const override { return "buttonstyle"; }
  TKVXModalResult ModalResult = TKVXModalResult::mrNone;
  bool Default = false;  // pressed by Enter
  bool Cancel = false;   // pressed by Escape
  // Clicks as the user would; nothing when disabled.
  void Click();
};

class TKVXLabel : public TKVXTextControl {
 public:
  using TKVXTextControl::TKVXTextControl;
  std::string DefaultStyleLookup() const override { return "labelstyle"; }
};

class TKVXPanel : public TKVXStyledControl {
 public:
  using TKVXStyledControl::TKVXStyledControl;
  std::string DefaultStyleLookup() const override { return "panelstyle"; }
};

// One of a group: checking it unchecks the others of its group name in the same window (with
// no group name, its unnamed siblings). A click checks it; OnChange tells every change, made by
// code or by the user. The style's "checkmark" element shows while it is checked.
class TKVXRadioButton : public TKVXTextControl {
 public:
  using TKVXTextControl::TKVXTextControl;
  std::string DefaultStyleLookup() const override { return "radiobuttonstyle"; }
  bool IsChecked() const { return FIsChecked; }
  void SetIsChecked(bool AValue);
  const std::string& GroupName() const { return FGroupName; }
  void SetGroupName(std::string AName) { FGroupName = std::move(AName); }
  TKVXSenderEvent OnChange;

 protected:
  void ApplyStyle() override;
  void DoClick() override;

 private:
  void ShowCheck();
  bool FIsChecked = false;
  std::string FGroupName;
};

// The native combo box with the item height of its list.
class TKVXComboBox : public QComboBox {
 public:
  explicit TKVXComboBox(QWidget* AParent = nullptr);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int AHeight);

 private:
  int FItemHeight = 0;
};

// Builds the elements of ADef below AParent; returns the new root (nullptr for a kind that is
// no element).
QObject* BuildStyleElement(const TKVXStyleObjectDef& ADef, QWidget* AParent);

}  // namespace kvx
