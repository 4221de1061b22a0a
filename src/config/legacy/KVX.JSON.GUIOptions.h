#pragma once
// The two user-interface preferences kept together as one JSON text: whether the meeting wizard
// is skipped, and the full name entered in the meeting setup wizard. No lock: every user works
// on a fresh object made from the stored text.

#include <string>

#include "foundation/object/KVXCloneable.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

// A text that is not valid JSON, or a member of the wrong type.
KVX_DECLARE_EXCEPTION(EKVXGUIOptionsError, EKVXException);

class IKVXGUIOptions : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8C1FD06E-95CD-4527-8AD0-74A29090C25D}");
  virtual std::string GetMeetingSetupFullname() = 0;
  virtual void SetMeetingSetupFullname(const std::string& Value) = 0;
  virtual bool GetDontShowMeetingWizard() = 0;
  virtual void SetDontShowMeetingWizard(bool Value) = 0;
};

class TKVXJSonGUIOptions : public TKVXInterfacedObject,
                           public IKVXGUIOptions,
                           public IKVXCloneable {
 public:
  TKVXJSonGUIOptions() = default;

  // The empty text gives the defaults; any other text must be a JSON object.
  static TKVXPtr<IKVXGUIOptions> Deserialize(const std::string& AText);
  // Compact JSON, members "dontShowMeetingWizard" then "wizardfullname". None gives the text of
  // the defaults; an object of another class raises EKVXException("Invalid class typecast").
  static std::string Serialize(const TKVXPtr<IKVXGUIOptions>& AOptions);

  void Assign(const TKVXPtr<IKVXGUIOptions>& ASource);  // none changes nothing

  std::string GetMeetingSetupFullname() override { return FMeetingSetupFullname; }
  void SetMeetingSetupFullname(const std::string& Value) override { FMeetingSetupFullname = Value; }
  bool GetDontShowMeetingWizard() override { return FDontShowMeetingWizard; }
  void SetDontShowMeetingWizard(bool Value) override { FDontShowMeetingWizard = Value; }
  TKVXPtr<IKVXCloneable> Clone() override;

 private:
  bool FDontShowMeetingWizard = false;
  std::string FMeetingSetupFullname;
};

}  // namespace kvx
