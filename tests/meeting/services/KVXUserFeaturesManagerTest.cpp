/*
 * Tests the user features manager by passing maps built by Features to SetFeatures and checking
 * its answers on video quality, feature flags, single options and option lists. Items copies what
 * LockList returns and calls UnlockList right away, so each check compares a plain vector and
 * leaves the list unlocked. The constructor flag is tested both ways, because gateway mode changes
 * the given set.
 */
#include "meeting/services/KVXUserFeaturesManagerImpl.h"

#include <gtest/gtest.h>

#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// Uses a case-sensitive map, which the checks on exact names rely on.
TKVXPtr<IKVXFeaturesMap> Features(
    std::initializer_list<std::pair<std::string, std::string>> AList) {
  auto map = NewCaseSensitiveStringMap();
  for (const auto& [name, value] : AList) map->AddOrSetValue(name, value);
  return map;
}

std::vector<std::string> Items(const TKVXPtr<IKVXFeatureOptionList>& AList) {
  std::vector<std::string> items = AList->LockList();
  AList->UnlockList();
  return items;
}

// Each case gives a granted maximum, the expected allowed list, the quality index asked for and
// the index returned. The answer is the asked index capped at the last allowed one. For example,
// HD_720p allows four names, so asking 5 returns 3. With no grant or an unknown name, the list
// runs to HD_1080p.
TEST(UserFeaturesManager, VideoQualitiesFollowTheGrantedMaximum) {
  struct TCase {
    const char* MaxVideoSize;  // nullptr: not granted
    std::vector<std::string> Allowed;
    int Asked;
    int Answer;
  };
  const std::vector<std::string> upTo720 = {"Standard", "Medium", "High", "HD_720p"};
  const std::vector<std::string> upTo1080 = {"Standard", "Medium", "High", "HD_720p", "HD_1080p"};
  const std::vector<std::string> all = {"Standard", "Medium", "High", "HD_720p", "HD_1080p", "4K"};
  const TCase cases[] = {
      {"HD_720p", upTo720, 4, 3},  {"HD_720p", upTo720, 2, 2},
      {"HD_720p", upTo720, 5, 3},  {nullptr, upTo1080, 5, 4},
      {nullptr, upTo1080, 2, 2},   {"8K", upTo1080, 5, 4},
      {"4K", all, 5, 5},           {"Standard", {"Standard"}, 3, 0},
      {"hd_720p", upTo1080, 4, 4},  // names compare exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.MaxVideoSize ? c.MaxVideoSize : "none") + " asked " +
                 std::to_string(c.Asked));
    // A fresh non-gateway manager per case, so no features carry over between cases.
    auto manager = MakeKVX<TKVXUserFeaturesManager>(false);
    manager->SetFeatures(c.MaxVideoSize ? Features({{KMaxVideoSizeFeature, c.MaxVideoSize}})
                                        : Features({}));
    EXPECT_EQ(Items(manager->AllowedVideoResolutionList()), c.Allowed);
    EXPECT_EQ(manager->CheckVideoQualityAllowed(c.Asked), c.Answer);
  }
}

// Values and names are compared exactly. An absent feature falls back to the default passed in.
TEST(UserFeaturesManager, FeaturesAreReadExactly) {
  auto manager = MakeKVX<TKVXUserFeaturesManager>(false);
  manager->SetFeatures(Features({{"Webinar", "true"},
                                 {"Messages", "True"},
                                 {"GiveControl", "false"},
                                 {"VcsNetworkLayer", "QUIC"}}));
  EXPECT_TRUE(manager->IsFeatureOn("Webinar", false));
  // "True" with a capital counts as off even though the default is true, so the value is read
  // rather than falling back to the default.
  EXPECT_FALSE(manager->IsFeatureOn("Messages", true));
  EXPECT_FALSE(manager->IsFeatureOn("GiveControl", true));
  EXPECT_TRUE(manager->IsFeatureOn("FileTransfer", true));
  EXPECT_FALSE(manager->IsFeatureOn("FileTransfer", false));
  EXPECT_FALSE(manager->IsFeatureOn("webinar", false));
  EXPECT_EQ(manager->GetFeatureOption("VcsNetworkLayer"), "QUIC");
  EXPECT_EQ(manager->GetFeatureOption("Absent"), "");

  // A new set replaces the old one whole.
  manager->SetFeatures(Features({{"Messages", "true"}}));
  EXPECT_TRUE(manager->IsFeatureOn("Messages", false));
  // An option from the earlier set is gone and reads as empty instead of being kept.
  EXPECT_EQ(manager->GetFeatureOption("VcsNetworkLayer"), "");
}

// In gateway mode, SetFeatures writes AudioVideo as true into the caller's map itself and reports
// 4K as the maximum video size. Without gateway mode, the map and answers keep the given values.
TEST(UserFeaturesManager, GatewayModeGrantsFullVideoInTheGivenSet) {
  for (const bool gateway : {true, false}) {
    SCOPED_TRACE(gateway);
    auto manager = MakeKVX<TKVXUserFeaturesManager>(gateway);
    auto given = Features({{KMaxVideoSizeFeature, "Medium"}, {"AudioVideo", "false"}});
    manager->SetFeatures(given);
    EXPECT_EQ(manager->IsFeatureOn("AudioVideo", false), gateway);
    EXPECT_EQ(manager->GetFeatureOption(KMaxVideoSizeFeature), gateway ? "4K" : "Medium");
    EXPECT_EQ(given->GetItem("AudioVideo"), gateway ? "true" : "false");
  }
  // Gateway mode grants full video even from an empty set, so the highest index asked, 5, is
  // allowed.
  auto manager = MakeKVX<TKVXUserFeaturesManager>(true);
  manager->SetFeatures(Features({}));
  EXPECT_TRUE(manager->IsFeatureOn("AudioVideo", false));
  EXPECT_EQ(manager->CheckVideoQualityAllowed(5), 5);
}

TEST(UserFeaturesManager, OptionListsAndNames) {
  auto manager = MakeKVX<TKVXUserFeaturesManager>(false);
  // Splits on spaces, with no empty item from a run of spaces; double quotes keep a phrase
  // together and are removed.
  const auto options = manager->FeatureOptionsAsList("AUTO \"two words\"  QUIC TCP");
  EXPECT_EQ(Items(options), (std::vector<std::string>{"AUTO", "two words", "QUIC", "TCP"}));
  // Keeps the items up to and including the named one. An unknown name gives an empty list, not
  // the whole list.
  EXPECT_EQ(Items(manager->FeaturesOptionsUpTo(options, "QUIC")),
            (std::vector<std::string>{"AUTO", "two words", "QUIC"}));
  EXPECT_TRUE(Items(manager->FeaturesOptionsUpTo(options, "HTTP1")).empty());
  EXPECT_TRUE(Items(manager->FeatureOptionsAsList("")).empty());
  // Underscores become spaces, and a name without one is unchanged.
  EXPECT_EQ(manager->FeatureOptionDisplayName("HD_720p"), "HD 720p");
  EXPECT_EQ(manager->FeatureOptionDisplayName("4K"), "4K");
  // A null list or a null feature map is refused with EAbort.
  EXPECT_THROW(manager->FeaturesOptionsUpTo(nullptr, "QUIC"), EAbort);
  EXPECT_THROW(manager->SetFeatures(nullptr), EAbort);
}

}  // namespace
}  // namespace kvx
