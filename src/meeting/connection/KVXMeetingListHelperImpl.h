/*
 * Declares the look-up implementation, which has no fields. One instance can therefore serve every
 * caller without shared state.
 */
#pragma once
// The meeting-list look-ups. Any thread.

#include "meeting/connection/KVXMeetingListHelper.h"

namespace kvx {

class TKVXMeetingListHelper : public TKVXInterfacedObject, public virtual IKVXMeetingListHelper {
 public:
  TKVXPtr<IKVXMeetingListingInfos> GetMeetingIfStarted(
      const TKVXPtr<IKVXInterfaceList>& AMeetingList, const std::string& AMeetingID,
      TKVXMeetingNoResultCase& NoResultCase) override;
  bool CheckUserInOrganizerList(const std::vector<std::string>& AOrganizersEmails,
                                const std::string& AUserEmail) override;
};

}  // namespace kvx
