/*
 * Builds the SOAP descriptors that map each meeting record's members to their wire element names,
 * and implements the one meeting operation whose reply is parsed by hand. Each SoapDesc builds its
 * table once, into a function-local static, and returns that same reference on every later call. A
 * derived record starts from its parent's table through ExtendSoapDesc and adds only its own
 * fields, so MeetingFullInfos describes the base, editing and full fields together.
 * connectToMeeting receives the user's status as plain text and turns it into the enum itself.
 */
#include "webservices/services/meeting/KVXMeetingServiceBinding.h"

namespace kvx {

// Every field here is marked KOptNil except call, audioOnly and started. Array fields also pass
// the element name of their items, such as MeetingOption or string.
const TSoapRecordDesc& MeetingBaseInfos::SoapDesc() const {
  using R = MeetingBaseInfos;
  // Function-local static: C++ initializes it on the first call, with thread-safe initialization,
  // and every object of this type then shares it.
  static const TSoapRecordDesc d{
      "MeetingBaseInfos",
      TSoapNs::Data,
      {
          SoapField<&R::call>("call"),
          SoapField<&R::audioOnly>("audioOnly"),
          SoapField<&R::creatorEmail>("creatorEmail", KOptNil),
          SoapField<&R::duration>("duration", KOptNil),
          SoapField<&R::meetingId>("meetingId", KOptNil),
          SoapField<&R::mode>("mode", KOptNil),
          SoapField<&R::mustSendEmails>("mustSendEmails", KOptNil),
          SoapField<&R::options>("options", KOptNil, TSoapNs::None, "MeetingOption"),
          SoapField<&R::organizersEmails>("organizersEmails", KOptNil, TSoapNs::None, "string"),
          SoapField<&R::startDate>("startDate", KOptNil),
          SoapField<&R::started>("started"),
          SoapField<&R::state>("state", KOptNil),
          SoapField<&R::strictDuration>("strictDuration", KOptNil),
          SoapField<&R::subject>("subject", KOptNil),
          SoapField<&R::timeZone>("timeZone", KOptNil),
          SoapField<&R::type_>("type", KOptNil),
      }};
  return d;
}

const TSoapRecordDesc& MeetingEditingInfos::SoapDesc() const {
  using R = MeetingEditingInfos;
  // MeetingBaseInfos::SoapDesc() is called qualified, so virtual dispatch is bypassed and the base
  // table is used even though this object overrides the function.
  static const TSoapRecordDesc d = ExtendSoapDesc(
      MeetingBaseInfos::SoapDesc(), "MeetingEditingInfos",
      {
          SoapField<&R::attendeesEmails>("attendeesEmails", KOptNil, TSoapNs::None, "string"),
          SoapField<&R::iCalendarUid>("iCalendarUid", KOptNil),
          SoapField<&R::recurrence>("recurrence", KOptNil),
          SoapField<&R::serverFQDN>("serverFQDN", KOptNil),
      });
  return d;
}

const TSoapRecordDesc& MeetingListingInfos::SoapDesc() const {
  using R = MeetingListingInfos;
  // Extends the same base table as MeetingEditingInfos, but as a separate descriptor, so listing
  // fields and editing fields never meet in one table.
  static const TSoapRecordDesc d =
      ExtendSoapDesc(MeetingBaseInfos::SoapDesc(), "MeetingListingInfos",
                     {
                         SoapField<&R::remainingTime>("remainingTime", KOptNil),
                         SoapField<&R::serverAddress>("serverAddress", KOptNil),
                         SoapField<&R::serverRelay>("serverRelay", KOptNil),
                         SoapField<&R::uniqueId>("uniqueId", KOptNil),
                     });
  return d;
}

const TSoapRecordDesc& SipProviderInfos::SoapDesc() const {
  using R = SipProviderInfos;
  static const TSoapRecordDesc d{"SipProviderInfos",
                                 TSoapNs::Data,
                                 {
                                     SoapField<&R::callNumber>("callNumber", KOptNil),
                                     SoapField<&R::countryCode>("countryCode", KOptNil),
                                     SoapField<&R::name_>("name", KOptNil),
                                     SoapField<&R::price>("price", KOptNil),
                                     SoapField<&R::sipProviderId>("sipProviderId"),
                                 }};
  return d;
}

const TSoapRecordDesc& ConfCallInfos::SoapDesc() const {
  using R = ConfCallInfos;
  static const TSoapRecordDesc d{
      "ConfCallInfos",
      TSoapNs::Data,
      {
          SoapField<&R::accessCode>("accessCode", KOptNil),
          SoapField<&R::confCallId>("confCallId"),
          SoapField<&R::sipProviders>("sipProviders", KOptNil, TSoapNs::None, "SipProviderInfos"),
          SoapField<&R::started>("started", KOptNil),
      }};
  return d;
}

const TSoapRecordDesc& MeetingFullInfos::SoapDesc() const {
  using R = MeetingFullInfos;
  // Extends the editing table rather than the base one. The result holds the full chain of fields:
  // base, then editing, then full.
  static const TSoapRecordDesc d = ExtendSoapDesc(
      MeetingEditingInfos::SoapDesc(), "MeetingFullInfos",
      {
          SoapField<&R::attendees>("attendees", KOptNil, TSoapNs::None, "MeetingUserInfos"),
          SoapField<&R::confCall>("confCall", KOptNil),
          SoapField<&R::uniqueId>("uniqueId", KOptNil),
      });
  return d;
}

const TSoapRecordDesc& MeetingHistoryInfos::SoapDesc() const {
  using R = MeetingHistoryInfos;
  // countAttachments is the only field of a history entry without KOptNil.
  static const TSoapRecordDesc d{"MeetingHistoryInfos",
                                 TSoapNs::Data,
                                 {
                                     SoapField<&R::countAttachments>("countAttachments"),
                                     SoapField<&R::creatorEmail>("creatorEmail", KOptNil),
                                     SoapField<&R::duration>("duration", KOptNil),
                                     SoapField<&R::meetingId>("meetingId", KOptNil),
                                     SoapField<&R::uniqueId>("uniqueId", KOptNil),
                                     SoapField<&R::startDateTime>("startDateTime", KOptNil),
                                     SoapField<&R::subject>("subject", KOptNil),
                                 }};
  return d;
}

const TSoapRecordDesc& MeetingsHistoryInfos::SoapDesc() const {
  using R = MeetingsHistoryInfos;
  static const TSoapRecordDesc d{
      "MeetingsHistoryInfos",
      TSoapNs::Data,
      {
          SoapField<&R::count>("count"),
          SoapField<&R::firstIndex>("firstIndex"),
          SoapField<&R::items>("items", KOptNil, TSoapNs::None, "MeetingHistoryInfos"),
      }};
  return d;
}

const TSoapRecordDesc& PinCodeAuthInfos::SoapDesc() const {
  using R = PinCodeAuthInfos;
  static const TSoapRecordDesc d{"PinCodeAuthInfos",
                                 TSoapNs::Data,
                                 {
                                     SoapField<&R::meetingInfos>("meetingInfos", KOptNil),
                                     SoapField<&R::userInfos>("userInfos", KOptNil),
                                 }};
  return d;
}

std::unique_ptr<MeetingUserStatusType> TMeetingServicePortTypeImpl::connectToMeeting(
    const std::string& arg0) {
  // The status is fetched as text. An empty string is taken as no status and yields nullptr
  // without any parsing.
  const std::string status = Invoke<std::string>({"connectToMeeting"}, arg0);
  if (status.empty()) return nullptr;
  // Non-empty text such as ATTENDEE is parsed through the enum's SOAP traits into
  // MeetingUserStatusType::ATTENDEE.
  return std::make_unique<MeetingUserStatusType>(
      TSoapTraits<MeetingUserStatusType>::FromText(status));
}

}  // namespace kvx
