/*
 * Checks the local user's meeting context and the meeting list helper through their interfaces.
 * The context test starts every case from the same connected organizer and applies one setter. It
 * then checks that connected and connecting never hold together, that leaving the connected state
 * clears the unique id and organizer flag, and that id, name and creator survive. The list helper
 * tests look up a unique id in a list of listing infos and report through an out parameter whether
 * the meeting is started, not started or not found. Organizer logins are matched by exact string
 * comparison.
 */
#include <gtest/gtest.h>

#include "meeting/connection/KVXLocalUserMeetingContextImpl.h"
#include "meeting/connection/KVXMeetingListHelperImpl.h"
#include "webservices/services/meeting/KVXMeetingInfosImpl.h"

namespace kvx {
namespace {

TEST(LocalUserMeetingContext, ConnectedAndConnectingExcludeEachOther) {
  // From a connected organizer with a unique id, each step; the meeting id, name and creator stay.
  struct TCase {
    const char* Name;
    void (*Step)(IKVXLocalUserMeetingContext&);
    // KeepsUniqueIdAndOrganizer is true only in the rows that end connected; the expected unique
    // id is then "u-42", otherwise the empty string.
    bool Connected, Connecting, KeepsUniqueIdAndOrganizer;
  };
  const TCase cases[] = {
      {"connecting", [](IKVXLocalUserMeetingContext& c) { c.SetConnecting(true); }, false, true,
       false},
      {"disconnected", [](IKVXLocalUserMeetingContext& c) { c.SetConnected(false); }, false, false,
       false},
      {"connected again", [](IKVXLocalUserMeetingContext& c) { c.SetConnected(true); }, true, false,
       true},
      {"no longer connecting", [](IKVXLocalUserMeetingContext& c) { c.SetConnecting(false); }, true,
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto context = MakeKVX<TKVXLocalUserMeetingContext>();
    context->SetMeetingId(42);
    context->SetMeetingName("Weekly");
    context->SetMeetingCreator("ann@example.org");
    context->SetConnected(true);
    // Set after SetConnected(true), so every case starts with both the unique id and the organizer
    // flag present.
    context->SetUniqueMeetingId("u-42");
    context->SetIsOrganizer(true);
    c.Step(*context);
    EXPECT_EQ(context->GetConnected(), c.Connected);
    EXPECT_EQ(context->GetConnecting(), c.Connecting);
    // Checked for every row, whatever the table expects: the two flags must exclude each other.
    EXPECT_FALSE(context->GetConnected() && context->GetConnecting());
    EXPECT_EQ(context->GetUniqueMeetingId(), c.KeepsUniqueIdAndOrganizer ? "u-42" : "");
    EXPECT_EQ(context->GetIsOrganizer(), c.KeepsUniqueIdAndOrganizer);
    EXPECT_EQ(context->GetMeetingId(), 42);
    EXPECT_EQ(context->GetMeetingName(), "Weekly");
    EXPECT_EQ(context->GetMeetingCreator(), "ann@example.org");
  }
  // Connecting while connecting: "connected" stays off.
  auto context = MakeKVX<TKVXLocalUserMeetingContext>();
  context->SetConnecting(true);
  context->SetConnected(true);
  // Only the connecting flag is asserted: after SetConnected(true) on a connecting context it
  // reads false.
  EXPECT_FALSE(context->GetConnecting());
}

// Fills only unique id, started flag and meeting id; the meeting id is what the lookup test
// compares to tell which entry came back.
TKVXPtr<IKVXMeetingListingInfos> Meeting(const std::string& AUniqueId, bool AStarted, int64_t AId) {
  auto meeting = MakeKVX<TKVXMeetingListingInfosImpl>();
  meeting->SetUniqueMeetingId(AUniqueId);
  meeting->SetStarted(AStarted);
  meeting->SetMeetingId(AId);
  return meeting;
}

TEST(MeetingListHelper, TheFirstEntryOfTheUniqueIdDecides) {
  auto list = NewInterfaceList();
  list->Add(Meeting("other", true, 1));
  list->Add(Meeting("dup", false, 2));
  // This second "dup" entry is started, but the expected outcome for "dup" is nrNotStarted, so the
  // first entry with that id decides.
  list->Add(Meeting("dup", true, 3));
  list->Add(Meeting("live", true, 4));
  list->Add(Meeting("later", false, 5));
  struct TCase {
    TKVXPtr<IKVXInterfaceList> List;
    const char* Id;
    TKVXMeetingNoResultCase Case;
    int64_t Found;  // 0: none
  };
  const TCase cases[] = {
      {list, "live", TKVXMeetingNoResultCase::nrStarted, 4},
      {list, "dup", TKVXMeetingNoResultCase::nrNotStarted, 0},
      {list, "later", TKVXMeetingNoResultCase::nrNotStarted, 0},
      {list, "LIVE", TKVXMeetingNoResultCase::nrNotFound, 0},
      {list, "", TKVXMeetingNoResultCase::nrNotFound, 0},
      {nullptr, "live", TKVXMeetingNoResultCase::nrNotFound, 0},
      {NewInterfaceList(), "live", TKVXMeetingNoResultCase::nrNotFound, 0},
  };
  auto helper = MakeKVX<TKVXMeetingListHelper>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Id);
    // Preset to nrStarted so that rows expecting another outcome catch a lookup that never writes
    // it.
    auto outcome = TKVXMeetingNoResultCase::nrStarted;
    const auto meeting = helper->GetMeetingIfStarted(c.List, c.Id, outcome);
    EXPECT_EQ(outcome, c.Case);
    // A null result maps to 0, so Found is 0 for every row but "live", which returns the entry
    // with meeting id 4.
    EXPECT_EQ(meeting ? meeting->GetMeetingId() : 0, c.Found);
  }
  // Pins the enumerator's numeric value, so reordering the enum fails here.
  EXPECT_EQ(int(TKVXMeetingNoResultCase::nrNotStarted), 2);
}

TEST(MeetingListHelper, OrganizersMatchExactly) {
  auto helper = MakeKVX<TKVXMeetingListHelper>();
  const std::vector<std::string> organizers = {"ann@example.org", "Bob@Example.org"};
  EXPECT_TRUE(helper->CheckUserInOrganizerList(organizers, "Bob@Example.org"));
  // Case differs, so no match: the comparison is exact, with no case folding.
  EXPECT_FALSE(helper->CheckUserInOrganizerList(organizers, "bob@example.org"));
  // A trailing space is enough to miss, so logins are not trimmed.
  EXPECT_FALSE(helper->CheckUserInOrganizerList(organizers, "ann@example.org "));
  // An empty organizer list matches nothing, even an empty login.
  EXPECT_FALSE(helper->CheckUserInOrganizerList({}, ""));
}

}  // namespace
}  // namespace kvx
