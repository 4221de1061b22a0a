#pragma once
// Two look-ups in meeting lists for the meeting connection services. Any thread.

#include <string>
#include <vector>

#include "foundation/containers/KVXInterfaceList.h"
#include "webservices/services/meeting/KVXMeetingInfos.h"

namespace kvx {

// Why GetMeetingIfStarted found no meeting to join (the values are the system's numbers).
enum class TKVXMeetingNoResultCase : int { nrStarted = 0, nrNotFound = 1, nrNotStarted = 2 };

class IKVXMeetingListHelper : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4D8A6C13-E702-4B9F-A5D1-3C7E09B2F846}");
  // The first entry whose unique meeting id equals AMeetingID exactly, when it is started
  // (nrStarted); nullptr with nrNotStarted when that first entry is not started, with nrNotFound
  // when there is none or no list.
  virtual TKVXPtr<IKVXMeetingListingInfos> GetMeetingIfStarted(
      const TKVXPtr<IKVXInterfaceList>& AMeetingList, const std::string& AMeetingID,
      TKVXMeetingNoResultCase& NoResultCase) = 0;
  // AUserEmail equals one of the addresses exactly (letter case counts).
  virtual bool CheckUserInOrganizerList(const std::vector<std::string>& AOrganizersEmails,
                                        const std::string& AUserEmail) = 0;
};

}  // namespace kvx
