#pragma once
// Messages and questions drawn as a styled dialog inside a scene's view; the choice comes back
// through a callback. Main thread only.

#include <array>
#include <functional>
#include <string>

#include "foundation/object/KVXInterface.h"

class QObject;
class QWidget;

namespace kvx {

enum class TKVXMessageType {
  sdMessageWarning,
  sdMessageError,
  sdMessageInformation,
  sdMessageConfirmation,
  sdMessageChat,
  sdMessageFileTransfer,
  sdConfigNow
};

enum class TKVXMessageButton {
  sdButtonYes,
  sdButtonNo,
  sdButtonOK,
  sdButtonCancel,
  sdButtonAbort,
  sdButtonRetry,
  sdButtonIgnore,
  sdButtonAll,
  sdButtonNoToAll,
  sdButtonYesToAll,
  sdButtonHelp
};
constexpr int KMessageButtonCount = 11;
using TKVXMessageButtons = unsigned;  // bit n for TKVXMessageButton n
constexpr TKVXMessageButtons Buttons(std::initializer_list<TKVXMessageButton> AButtons) {
  TKVXMessageButtons set = 0;
  for (TKVXMessageButton b : AButtons) set |= 1u << static_cast<unsigned>(b);
  return set;
}
using TKVXMessageButtonsText = std::array<std::string, KMessageButtonCount>;

// The modal result the dialog's own close button reports.
constexpr int KDialogCloseResult = 8;

class IKVXSceneDialogCallback : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B0E2C71-4A93-4F6D-8E1A-2C7D9B3E4F01}");
  virtual void OnDialogClose(int AResult) = 0;
};

using TKVXDialogCloseCallBackMethod = std::function<void(int AResult)>;
// nullptr for an empty method.
TKVXPtr<IKVXSceneDialogCallback> MethodToSceneDialogCallback(
    const TKVXDialogCloseCallBackMethod& AMethod);

class IKVXSceneDialogManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B0E2C71-4A93-4F6D-8E1A-2C7D9B3E4F02}");
  // A dialog asked for while one is shown waits its turn.
  virtual void ShowDialog(const std::string& AMessage, TKVXMessageType AType,
                          TKVXMessageButtons AButtonKinds,
                          const TKVXPtr<IKVXSceneDialogCallback>& ACallBack) = 0;
  virtual void ShowCustomDialog(const std::string& ACaption, const std::string& AMessage,
                                TKVXMessageType AType, TKVXMessageButtons AButtonKinds,
                                const TKVXPtr<IKVXSceneDialogCallback>& ACallBack,
                                const TKVXMessageButtonsText& ACustomButtonNames) = 0;
  virtual void CloseDialog() = 0;
};

class IKVXFmxSceneDialogManager : public virtual IKVXSceneDialogManager {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B0E2C71-4A93-4F6D-8E1A-2C7D9B3E4F03}");
  virtual void SetParent(QWidget* AParent) = 0;
};

class IKVXDelayedObjectsDestructor : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B0E2C71-4A93-4F6D-8E1A-2C7D9B3E4F04}");
  virtual void FreeObjectWithDelay(QObject* AObject) = 0;
  virtual void DoDestruction() = 0;
};

// Resource-string names and modal results of the standard captions and buttons.
const char* MessageCaptionResourceName(TKVXMessageType AType);  // nullptr for sdConfigNow
const char* MessageButtonResourceName(TKVXMessageButton AButton);
int MessageButtonModalResult(TKVXMessageButton AButton);

}  // namespace kvx
