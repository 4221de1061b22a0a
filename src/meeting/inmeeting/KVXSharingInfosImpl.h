/*
 * Declares two cloneable value objects for sharing: the description of a source the user can
 * share, and the payload a sharing receiver sends on the bus. Both fix their data at construction
 * in const members, so the description's style, changed through SetStyle, is the only state that
 * can move afterwards. The description owns its thumbnail through a unique_ptr and hands out a raw
 * pointer to it. Clone makes an independent object of the same concrete type.
 */
#pragma once
// The sharing description and the sharing bus payload. One thread at a time.

#include "foundation/object/KVXCloneable.h"
#include "meeting/inmeeting/KVXSharingInfos.h"

namespace kvx {

class TKVXSharingInfos : public TKVXInterfacedObject,
                         public virtual IKVXCloneable,
                         public virtual IKVXSharingInfos {
 public:
  // Takes the thumbnail over (it may be nullptr); the style starts as ssDocument.
  TKVXSharingInfos(TKVXSharingType AType, bool AIsShared, std::unique_ptr<TKVXThumbnail> AThumbnail,
                   std::string AAudioSourceID, std::string ASourceID, std::string AName);

  TKVXSharingType GetType() override { return FType; }
  std::string GetName() override { return FName; }
  std::string GetSourceID() override { return FSourceID; }
  std::string GetAudioSourceID() override { return FAudioSourceID; }
  // The pointer dies with this description; copy the thumbnail to keep it longer.
  const TKVXThumbnail* GetThumbnail() override { return FThumbnail.get(); }
  bool GetIsShared() override { return FIsShared; }
  bool IsSame(const TKVXPtr<IKVXSharingInfos>& AOther) override;
  TKVXSharingStyle GetStyle() override { return FStyle; }
  void SetStyle(TKVXSharingStyle Value) override { FStyle = Value; }
  // A copy with its own thumbnail; its style starts as ssDocument again.
  TKVXPtr<IKVXCloneable> Clone() override;

 private:
  const TKVXSharingType FType;
  const std::string FName;
  const std::string FSourceID;
  const std::string FAudioSourceID;
  // A const unique_ptr: the thumbnail can be neither replaced nor released after construction.
  const std::unique_ptr<TKVXThumbnail> FThumbnail;
  const bool FIsShared;
  // The one non-const field; IsSame compares it.
  TKVXSharingStyle FStyle = TKVXSharingStyle::ssDocument;
};

class TKVXBusMessageSharingData : public TKVXInterfacedObject,
                                  public virtual IKVXCloneable,
                                  public virtual IKVXSharingData {
 public:
  TKVXBusMessageSharingData(TKVXSharingStyle ASharingValue, bool ASharingSoundPresent)
      : FSharingValue(ASharingValue), FSharingSoundPresent(ASharingSoundPresent) {}
  TKVXSharingStyle GetSharingValue() override { return FSharingValue; }
  bool GetSharingSoundPresent() override { return FSharingSoundPresent; }
  TKVXPtr<IKVXCloneable> Clone() override {
    // Both fields are copied, so the clone answers exactly as this payload does.
    return MakeKVX<TKVXBusMessageSharingData>(FSharingValue, FSharingSoundPresent);
  }

 private:
  const TKVXSharingStyle FSharingValue;
  const bool FSharingSoundPresent;
};

}  // namespace kvx
