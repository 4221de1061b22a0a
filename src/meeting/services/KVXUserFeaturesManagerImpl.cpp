/*
 * Keeps the server-granted features in a case-sensitive map that SetFeatures refills whole, and
 * answers lookups from it. The video methods chain: the fixed quality names are split into a list,
 * cut after the granted maximum by FeaturesOptionsUpTo, and CheckVideoQualityAllowed maps a
 * requested index onto that prefix.
 */
#include "meeting/services/KVXUserFeaturesManagerImpl.h"

#include <algorithm>

#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/os/KVXCommandLine.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXUserFeaturesManager::TKVXUserFeaturesManager(bool AGatewayMode)
    : FGatewayMode(AGatewayMode), FFeatures(NewCaseSensitiveStringMap()) {}

void TKVXUserFeaturesManager::SetFeatures(const TKVXPtr<IKVXFeaturesMap>& AUserFeatures) {
  KVX_ASSERT(AUserFeatures, "uf");
  std::string log = "[FEATURES]";
  // The caller's own map is changed before the copy, so the caller also sees the two granted
  // entries.
  if (FGatewayMode) {
    log += " (Gateway mode)";
    AUserFeatures->AddOrSetValue("AudioVideo", "true");
    AUserFeatures->AddOrSetValue(KMaxVideoSizeFeature, "4K");
  }
  // Copied first, so that the set given may also be our own.
  const auto pairs = AUserFeatures->ToArray();
  // Clearing and refilling under one write lock keeps other writers out while the set is rebuilt.
  FFeatures->WriteLock();
  FFeatures->Clear();
  for (const auto& [name, value] : pairs) FFeatures->AddOrSetValue(name, value);
  FFeatures->WriteUnLock();
  UtilsLogInfo(this, "%s", log + "\r\n" + FFeatures->ToString());
}

std::string TKVXUserFeaturesManager::GetFeatureOption(const std::string& AFeature) {
  std::string value;
  FFeatures->TryGetValue(AFeature, value);
  return value;
}

bool TKVXUserFeaturesManager::IsFeatureOn(const std::string& AFeature, bool ADefaultValue) {
  std::string value;
  return FFeatures->TryGetValue(AFeature, value) ? value == "true" : ADefaultValue;
}

TKVXPtr<IKVXFeatureOptionList> TKVXUserFeaturesManager::FeatureOptionsAsList(
    const std::string& AFeatureOptions) {
  auto list = NewThreadSafeStringList();
  for (const std::string& word : SplitCommandLine(AFeatureOptions)) list->Add(word);
  return list;
}

TKVXPtr<IKVXFeatureOptionList> TKVXUserFeaturesManager::FeaturesOptionsUpTo(
    const TKVXPtr<IKVXFeatureOptionList>& AFeatureOptions, const std::string& AMaxOption) {
  KVX_ASSERT(AFeatureOptions, "fo");
  auto result = NewThreadSafeStringList();
  // The items are copied with the list locked and the lock is dropped at once, so the search below
  // holds no lock.
  const std::vector<std::string> options = [&] {
    std::vector<std::string> copy = AFeatureOptions->LockList();
    AFeatureOptions->UnlockList();
    return copy;
  }();
  // The first match ends the result: the six quality names with "High" give Standard, Medium,
  // High.
  const auto last = std::find(options.begin(), options.end(), AMaxOption);
  if (last == options.end()) return result;
  for (auto it = options.begin(); it != std::next(last); ++it) result->Add(*it);
  return result;
}

std::string TKVXUserFeaturesManager::FeatureOptionDisplayName(const std::string& AFeatureOption) {
  std::string name = AFeatureOption;
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

TKVXPtr<IKVXFeatureOptionList> TKVXUserFeaturesManager::AllowedVideoResolutionList() {
  const auto qualities = FeatureOptionsAsList(KVideoQualityNames);
  auto allowed = FeaturesOptionsUpTo(qualities, GetFeatureOption(KMaxVideoSizeFeature));
  // An empty or unknown maximum finds nothing, so the fallback keeps Standard to HD_1080p and the
  // result is never empty.
  if (allowed->Size() == 0) allowed = FeaturesOptionsUpTo(qualities, "HD_1080p");
  return allowed;
}

int TKVXUserFeaturesManager::CheckVideoQualityAllowed(int AVideoQuality) {
  const auto qualities = FeatureOptionsAsList(KVideoQualityNames);
  const auto allowed = AllowedVideoResolutionList();
  // With "High" granted, a request of 4 is not among the three allowed items and gives 2, the
  // index of High.
  if (AVideoQuality >= 0 && AVideoQuality < qualities->Size() &&
      allowed->Contains(qualities->Get(AVideoQuality)))
    return AVideoQuality;
  // Never "none": a quality not allowed gives the highest one that is.
  return allowed->Size() - 1;
}

}  // namespace kvx
