/*
 * Declares the concrete async services and the factories that make them over the REST layer. Each
 * service is a TKVXAsyncService that also implements its async interface through virtual
 * inheritance.
 */
#pragma once
// The asynchronous attendee, activities and registration services: each method a closure over
// the REST client (threads: KVXFirstRestWebServices.h).

#include "config/legacy/KVXProxySettings.h"
#include "webservices/KVXFirstRestWebServices.h"
#include "webservices/KVXWebServiceFactory.h"
#include "webservices/async/KVXAsyncServiceImpl.h"

namespace kvx {

// The base constructors are inherited unchanged, so this service is made with whatever
// TKVXAsyncService takes. Each override only builds an operation around a closure that makes the
// REST call.
class TKVXAsyncMeetingAttendeeService : public TKVXAsyncService,
                                        public virtual IKVXAsyncMeetingAttendeeService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TOp GetInfos(const std::string& AUID) override;
  TOp GetMeetingUID(const std::string& ASUMI, const std::string& APinCode) override;
  TOp PostJoinMeeting(const std::string& AMeetingUID) override;
  TOp PostAnonymousJoinMeeting(const std::string& AMeetingUID,
                               const std::string& AFullname) override;
  TOp PatchWaitingUserStatus(const std::string& AMeetingUID, WaitingUserStatus AStatus,
                             const std::string& ARequestUID) override;
  // TKeys comes from the interface and is a vector of user key strings.
  TOp DeleteAttendees(const std::string& AMeetingUID, const TKeys& AUserKeys) override;
  TOp PatchAttendeesStatus(const std::string& AMeetingUID, UserMeetingStatus AStatus,
                           const TKeys& AUserKeys) override;
  TOp GetWaitingList(const std::string& AMeetingUID) override;
  TOp GetMyStatus(const std::string& AMeetingUID) override;
  TOp GetWaitingRequestStatus(const std::string& ARequestUID) override;
  TOp GetUserMe() override;
  TOp GetUserMeFeatures() override;
};

// The three SetRead overloads and the two Delete overloads each forward to the REST overload with
// the same parameters.
class TKVXAsyncActivitiesService : public TKVXAsyncService,
                                   public virtual IKVXAsyncActivitiesService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TOp GetActivities(TKVXLocalDateTime AFirstDate, int32_t ACount, bool AOnlyNotRead,
                    TKVXLocalDateTime AAfterDate) override;
  TOp GetActivitiesInfo() override;
  TOp Delete(const TKVXPtr<IActivity>& AActivity) override;
  TOp Delete() override;
  TOp SetRead(bool AValue) override;
  TOp SetRead(const std::vector<TKVXPtr<IActivity>>& AActivities, bool value) override;
  TOp SetRead(const std::string& AEntityUID, bool value) override;
};

// Signup returns an operation whose result is the REST layer's IKVXUserRegistration record.
// RegistrationEmail's operation sets no result.
class TKVXAsyncUserRegistrationService : public TKVXAsyncService,
                                         public virtual IKVXAsyncUserRegistrationService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TOp GetConstraints() override;
  TOp Signup(const std::string& AEmail, const std::string& AFirstname, const std::string& ALastname,
             const TKVXSecureString& APassword) override;
  TOp RegistrationEmail(const std::string& AEmail) override;
};

// Over the REST layer's factories; nullptr gives services whose calls fail with an error.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncMeetingAttendeeServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXWebServiceFactory> ARestFactory);
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncActivitiesServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXWebServiceFactory> ARestFactory);
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncUserRegistrationServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXWebServiceFactory> ARestFactory);

}  // namespace kvx
