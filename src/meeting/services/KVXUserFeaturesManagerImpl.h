/*
 * Declares the features manager: a gateway flag fixed at construction and one feature map created
 * at construction whose contents SetFeatures replaces.
 */
#pragma once
// The user features manager. Any thread.

#include "meeting/services/KVXUserFeaturesManager.h"

namespace kvx {

class TKVXUserFeaturesManager : public TKVXInterfacedObject,
                                public virtual IKVXUserFeaturesManager {
 public:
  // AGatewayMode (a client driven by a gateway or recorder, "/silent") always sends full video.
  explicit TKVXUserFeaturesManager(bool AGatewayMode);

  void SetFeatures(const TKVXPtr<IKVXFeaturesMap>& AUserFeatures) override;
  std::string GetFeatureOption(const std::string& AFeature) override;
  bool IsFeatureOn(const std::string& AFeature, bool ADefaultValue) override;
  TKVXPtr<IKVXFeatureOptionList> FeatureOptionsAsList(const std::string& AFeatureOptions) override;
  TKVXPtr<IKVXFeatureOptionList> FeaturesOptionsUpTo(
      const TKVXPtr<IKVXFeatureOptionList>& AFeatureOptions,
      const std::string& AMaxOption) override;
  std::string FeatureOptionDisplayName(const std::string& AFeatureOption) override;
  TKVXPtr<IKVXFeatureOptionList> AllowedVideoResolutionList() override;
  int CheckVideoQualityAllowed(int AVideoQuality) override;

  // Read-only; fixed at construction, it tells callers whether SetFeatures grants full video by
  // itself.
  bool GatewayMode() const { return FGatewayMode; }

 private:
  const bool FGatewayMode;
  // Created in the constructor and never reassigned; feature names are matched case-sensitively.
  const TKVXPtr<IKVXFeaturesMap> FFeatures;
};

}  // namespace kvx
