/*
 * Checks the INI record descriptors two ways. A generic helper walks each field of one record's
 * descriptor, writes a sample value of the field's kind and reads it back. The first test runs
 * that helper over every record type, then pins three field counts and the range of one field. The
 * second test converts a screen-sharing record into a property set.
 */
#include "config/ini/KVXIniConfig.h"

#include <gtest/gtest.h>

#include <set>

#include "foundation/containers/KVXProperties.h"

namespace kvx {
namespace {

// R must offer a static Descriptor() and be default-constructible. The check fails if the
// descriptor has no section, repeats a field name, or any field's Get does not return what its Set
// stored.
template <class R>
void ExpectWellFormed() {
  const TKVXIniRecordDesc& d = R::Descriptor();
  SCOPED_TRACE(d.TypeName);
  ASSERT_TRUE(d.Section.has_value());
  // Names are compared exactly as stored, so two fields that differ only in case would both pass.
  std::set<std::string> names;
  R record;
  for (const auto& f : d.Fields) {
    EXPECT_TRUE(names.insert(f.Name).second) << "twice: " << f.Name;
    // Every field reads back what it was given through its descriptor.
    TKVXIniValue v;
    // The sample value is chosen by the field's kind; a kind outside these five leaves v
    // default-constructed.
    switch (f.Kind) {
      case TKVXIniFieldKind::Boolean:
        v = true;
        break;
      case TKVXIniFieldKind::Integer:
        v = int32_t(7);
        break;
      case TKVXIniFieldKind::Real:
        v = 2.5;
        break;
      case TKVXIniFieldKind::Text:
        v = std::string("t");
        break;
      case TKVXIniFieldKind::SecureText:
        v = TKVXIniSecureText::FromString("s");
        break;
    }
    f.Set(&record, v);
    EXPECT_EQ(f.Get(&record), v) << f.Name;
  }
}

TEST(KVXIniConfigRecords, DescriptorsAreWellFormed) {
  ExpectWellFormed<TKVXIniConfigGlobal>();
  ExpectWellFormed<TKVXIniConfigAudioVideo>();
  ExpectWellFormed<TKVXIniConfigKioskMode>();
  ExpectWellFormed<TKVXIniConfigNetwork>();
  ExpectWellFormed<TKVXIniConfigProxy>();
  ExpectWellFormed<TKVXIniConfigSyslog>();
  ExpectWellFormed<TKVXIniConfigMediaPipe>();
  ExpectWellFormed<TKVXIniConfigScreenSharing>();
  ExpectWellFormed<TKVXIniConfigWindow>();
  ExpectWellFormed<TKVXIniConfigServer>();
  ExpectWellFormed<TKVXIniConfigServerItem>();
  ExpectWellFormed<TKVXIniConfigPassiveRemoteRoom>();
  // Fixed counts make any added or removed field in these three records show up here.
  EXPECT_EQ(TKVXIniConfigGlobal::Descriptor().Fields.size(), 15u);
  EXPECT_EQ(TKVXIniConfigAudioVideo::Descriptor().Fields.size(), 20u);
  EXPECT_EQ(TKVXIniConfigMediaPipe::Descriptor().Fields.size(), 21u);
  // FindField gives a null pointer when no field has that name. MaxFPS must be at least 1, and
  // INT32_MAX is its only upper bound.
  const auto* fps = TKVXIniConfigScreenSharing::Descriptor().FindField("MaxFPS");
  ASSERT_TRUE(fps);
  EXPECT_EQ(fps->Min, 1);
  EXPECT_EQ(fps->Max, INT32_MAX);
}

TEST(KVXIniConfigRecords, ScreenSharingToProperties) {
  TKVXIniConfigScreenSharing s;
  s.MaxBitrateKb = -1;
  s.MaxFPS = 30;
  s.MaxPixels = 2073600;
  // Integer fields come back as int64_t entries keyed by field name, and -1 passes through
  // unchanged.
  auto p = s.ToProperties();
  ASSERT_TRUE(p);
  EXPECT_EQ(std::get<int64_t>(p->GetParam("MaxBitrateKb")), -1);
  EXPECT_EQ(std::get<int64_t>(p->GetParam("MaxFPS")), 30);
  EXPECT_EQ(std::get<int64_t>(p->GetParam("MaxPixels")), 2073600);
}

}  // namespace
}  // namespace kvx
