/*
 * Builds, compares and copies sharing descriptions.
 */
#include "meeting/inmeeting/KVXSharingInfosImpl.h"

namespace kvx {

TKVXSharingInfos::TKVXSharingInfos(TKVXSharingType AType, bool AIsShared,
                                   std::unique_ptr<TKVXThumbnail> AThumbnail,
                                   std::string AAudioSourceID, std::string ASourceID,
                                   std::string AName)
    : FType(AType),
      FName(std::move(AName)),
      FSourceID(std::move(ASourceID)),
      FAudioSourceID(std::move(AAudioSourceID)),
      FThumbnail(std::move(AThumbnail)),
      FIsShared(AIsShared) {}

bool TKVXSharingInfos::IsSame(const TKVXPtr<IKVXSharingInfos>& AOther) {
  // A null AOther gives false before any getter is called; style takes part, so SetStyle alone can
  // make two descriptions differ.
  return AOther && AOther->GetIsShared() == FIsShared && AOther->GetType() == FType &&
         AOther->GetStyle() == FStyle && AOther->GetSourceID() == FSourceID &&
         AOther->GetAudioSourceID() == FAudioSourceID && AOther->GetName() == FName;
}

TKVXPtr<IKVXCloneable> TKVXSharingInfos::Clone() {
  return MakeKVX<TKVXSharingInfos>(
      FType, FIsShared, FThumbnail ? std::make_unique<TKVXThumbnail>(*FThumbnail) : nullptr,
      FAudioSourceID, FSourceID, FName);
}

}  // namespace kvx
