/*
 * Linear scans for the meeting connection services: one walks a meeting list under its lock, the
 * other an organizer address list.
 */
#include "meeting/connection/KVXMeetingListHelperImpl.h"

#include <algorithm>

namespace kvx {

TKVXPtr<IKVXMeetingListingInfos> TKVXMeetingListHelper::GetMeetingIfStarted(
    const TKVXPtr<IKVXInterfaceList>& AMeetingList, const std::string& AMeetingID,
    TKVXMeetingNoResultCase& NoResultCase) {
  // Set first so that both nullptr returns without a match report nrNotFound.
  NoResultCase = TKVXMeetingNoResultCase::nrNotFound;
  if (!AMeetingList) return nullptr;
  // The lock keeps the count and the entries steady for the whole scan.
  TKVXInterfaceListLock lock(*AMeetingList);
  for (int i = 0; i < AMeetingList->GetCount(); ++i) {
    const auto meeting = Supports<IKVXMeetingListingInfos>(AMeetingList->Get(i));
    // Entries that are not listing infos are skipped. The first matching id decides, so a later
    // started duplicate is never reached.
    if (!meeting || meeting->GetUniqueMeetingId() != AMeetingID) continue;
    if (!meeting->GetStarted()) {
      NoResultCase = TKVXMeetingNoResultCase::nrNotStarted;
      return nullptr;
    }
    NoResultCase = TKVXMeetingNoResultCase::nrStarted;
    return meeting;
  }
  return nullptr;
}

bool TKVXMeetingListHelper::CheckUserInOrganizerList(
    const std::vector<std::string>& AOrganizersEmails, const std::string& AUserEmail) {
  return std::find(AOrganizersEmails.begin(), AOrganizersEmails.end(), AUserEmail) !=
         AOrganizersEmails.end();
}

}  // namespace kvx
