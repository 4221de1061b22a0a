/*
 * Exercises the JSON form of the GUI options. Deserialize builds an object, fills absent keys with
 * defaults, and throws EKVXGUIOptionsError on broken JSON or a wrongly typed value. Serialize
 * writes both keys compactly in a fixed order and keeps non-ASCII text as it is. Assign and Clone
 * copy between instances.
 */
#include "config/legacy/KVX.JSON.GUIOptions.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(GUIOptions, DeserializeDefaultsAndPartialObjects) {
  // Empty text is accepted and yields all defaults rather than an error.
  auto d = TKVXJSonGUIOptions::Deserialize("");
  EXPECT_FALSE(d->GetDontShowMeetingWizard());
  EXPECT_EQ(d->GetMeetingSetupFullname(), "");
  auto p = TKVXJSonGUIOptions::Deserialize(R"({"wizardfullname":"Ann"})");
  EXPECT_FALSE(p->GetDontShowMeetingWizard());
  EXPECT_EQ(p->GetMeetingSetupFullname(), "Ann");
  EXPECT_THROW(TKVXJSonGUIOptions::Deserialize("{"), EKVXGUIOptionsError);
  EXPECT_THROW(TKVXJSonGUIOptions::Deserialize(R"({"dontShowMeetingWizard":"yes"})"),
               EKVXGUIOptionsError);
}

TEST(GUIOptions, SerializeIsCompactOrderedAndKeepsAccents) {
  // Serialize accepts null and then writes the same text as a fresh object.
  const std::string none = TKVXJSonGUIOptions::Serialize(nullptr);
  EXPECT_EQ(none, R"({"dontShowMeetingWizard":false,"wizardfullname":""})");
  EXPECT_EQ(TKVXJSonGUIOptions::Serialize(MakeKVX<TKVXJSonGUIOptions>()), none);
  auto o = MakeKVX<TKVXJSonGUIOptions>();
  o->SetMeetingSetupFullname("Zoë Müller");
  o->SetDontShowMeetingWizard(true);
  const std::string text = TKVXJSonGUIOptions::Serialize(o);
  EXPECT_EQ(text, R"({"dontShowMeetingWizard":true,"wizardfullname":"Zoë Müller"})");
  EXPECT_EQ(TKVXJSonGUIOptions::Deserialize(text)->GetMeetingSetupFullname(), "Zoë Müller");
}

// A foreign implementation of IKVXGUIOptions; Serialize must reject it with EKVXException because
// it is no TKVXJSonGUIOptions.
class TOtherOptions : public TKVXInterfacedObject, public IKVXGUIOptions {
 public:
  std::string GetMeetingSetupFullname() override { return "x"; }
  void SetMeetingSetupFullname(const std::string&) override {}
  bool GetDontShowMeetingWizard() override { return true; }
  void SetDontShowMeetingWizard(bool) override {}
};

TEST(GUIOptions, AssignCloneAndForeignClass) {
  auto o = MakeKVX<TKVXJSonGUIOptions>();
  o->SetMeetingSetupFullname("A");
  // Assign with null keeps the current values.
  o->Assign(nullptr);
  EXPECT_EQ(o->GetMeetingSetupFullname(), "A");
  auto clone = Supports<IKVXGUIOptions>(o->Clone());
  ASSERT_TRUE(clone);
  // The clone is a separate object: its identity differs, and a change to it does not reach the
  // original.
  EXPECT_NE(Identity(clone), Identity(o));
  clone->SetMeetingSetupFullname("B");
  EXPECT_EQ(o->GetMeetingSetupFullname(), "A");
  EXPECT_THROW(TKVXJSonGUIOptions::Serialize(MakeKVX<TOtherOptions>()), EKVXException);
}

}  // namespace
}  // namespace kvx
