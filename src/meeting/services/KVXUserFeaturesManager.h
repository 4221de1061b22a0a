#pragma once
// The features the server grants the signed-in user, each a name with a text value ("true",
// "false" or an option word), and the video qualities they allow. The context object
// "FeaturesManager". Any thread: the set lives in a thread-safe dictionary; a reader may see a
// replacement half done.

#include <string>

#include "foundation/containers/KVXGenericCollectionsIntf.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

using IKVXFeaturesMap = IKVXDictionary<std::string, std::string>;
using IKVXFeatureOptionList = IVnxList<std::string>;

// The quality names in order, index 0 to 5, and the feature naming the highest one allowed.
constexpr const char* KVideoQualityNames = "Standard Medium High HD_720p HD_1080p 4K";
constexpr const char* KMaxVideoSizeFeature = "AudioVideo_MaxVideoSize";

class IKVXUserFeaturesManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7A3F0C52-91D4-4E8B-A6F1-0B2C5E8D7A13}");
  // Replaces the whole set (in gateway mode after granting full video in AUserFeatures itself);
  // nullptr is an assertion ("uf").
  virtual void SetFeatures(const TKVXPtr<IKVXFeaturesMap>& AUserFeatures) = 0;
  // The value, empty when absent.
  virtual std::string GetFeatureOption(const std::string& AFeature) = 0;
  // Present: the value is "true" exactly; absent: ADefaultValue.
  virtual bool IsFeatureOn(const std::string& AFeature, bool ADefaultValue) = 0;
  // The words of AFeatureOptions (double quotes group one), in order, in a new list.
  virtual TKVXPtr<IKVXFeatureOptionList> FeatureOptionsAsList(
      const std::string& AFeatureOptions) = 0;
  // The items up to and including AMaxOption, empty when it is not in the list; nullptr is an
  // assertion ("fo").
  virtual TKVXPtr<IKVXFeatureOptionList> FeaturesOptionsUpTo(
      const TKVXPtr<IKVXFeatureOptionList>& AFeatureOptions, const std::string& AMaxOption) = 0;
  // Underscores shown as blanks ("HD_720p" is "HD 720p").
  virtual std::string FeatureOptionDisplayName(const std::string& AFeatureOption) = 0;
  // The qualities up to the granted maximum; up to "HD_1080p" when none (or an unknown one) is
  // granted.
  virtual TKVXPtr<IKVXFeatureOptionList> AllowedVideoResolutionList() = 0;
  // AVideoQuality (0 to 5) when allowed, else the highest allowed quality.
  virtual int CheckVideoQualityAllowed(int AVideoQuality) = 0;
};

}  // namespace kvx
