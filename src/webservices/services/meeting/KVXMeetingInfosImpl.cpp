/*
 * Implements the behaviour of the meeting value holders: validation built up from the base check
 * through each subclass, text rendering, equality, and copying. Cloning a base-derived class
 * creates an empty object of the same concrete type and runs the virtual CopyTo chain. In that
 * chain each level copies its parent's fields first, then its own, using dynamic_cast so a target
 * of a shallower type receives only the fields it has. Lists and the conference call are copied by
 * pointer. MeetingListingInfosFromSOAP fills a listing object from a SOAP record field by field.
 */
#include "webservices/services/meeting/KVXMeetingInfosImpl.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include "webservices/services/user/KVXUserInfos.h"
#include "webservices/services/user/KVXUserInfosImpl.h"

namespace kvx {
namespace {

// 1899-12-30, the first day of the system's date-time values: earlier dates count as negative.
constexpr int64_t KFirstDayMs = -2209161600000;

// True for the empty string and for text made only of spaces, tabs, CR and LF; any other
// character, such as the letter in " a ", makes it false.
bool Blank(const std::string& AText) {
  return AText.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Turns the SOAP text into "YYYY-MM-DD HH:MM:SS": characters 0 to 9 give the date, index 10 (the
// 'T') is skipped, and the 8 characters from index 11 give the time. The milliseconds and the
// trailing Z are dropped.
std::string DateText(TKVXLocalDateTime ADate) {
  const std::string iso = FormatSoapDateTime({ADate.WallMs});  // "YYYY-MM-DDTHH:MM:SS.mmmZ"
  return iso.substr(0, 10) + " " + iso.substr(11, 8);
}

// Attendee lists are typed only as interfaces. An item that is not an IKVXUserInfos throws here
// rather than yielding null, so callers can dereference the result directly.
TKVXPtr<IKVXUserInfos> Attendee(const TKVXPtr<IKVXInterface>& AItem) {
  auto user = Supports<IKVXUserInfos>(AItem);
  if (!user) throw EKVXException("Invalid interface cast");
  return user;
}

}  // namespace

void TKVXMeetingBaseInfos::SetCreatorEmail(const std::string& AValue) {
  // Every write of the creator e-mail in this class passes through here, CopyTo included, so the
  // stored value is always in normalized form.
  FCreatorEmail = NormalizedEmail(AValue);
}

bool TKVXMeetingBaseInfos::Validate() {
  // Zero duration and a zero id pass at this level; a start before the first day, a negative id or
  // a blank creator e-mail fails.
  return FDuration >= 0 && FStartDate.WallMs >= KFirstDayMs && FMeetingId >= 0 &&
         !Blank(FCreatorEmail);
}

std::string TKVXMeetingBaseInfos::ToString() {
  return fmt::sprintf("Subject=%s MeetingId=%d CreatorEmail=%s Start=%s Duration=%d", FSubject,
                      FMeetingId, FCreatorEmail, DateText(FStartDate), FDuration);
}

bool TKVXMeetingBaseInfos::Equals(const TKVXPtr<IKVXMeetingBaseInfos>& Value) {
  // Reads both sides through the getters, so subclass overrides of them take part. A null Value is
  // never equal.
  if (!Value) return false;
  return GetDuration() == Value->GetDuration() && GetMeetingId() == Value->GetMeetingId() &&
         GetMustSendEmails() == Value->GetMustSendEmails() &&
         GetCreatorEmail() == Value->GetCreatorEmail() &&
         GetOrganizersEmails() == Value->GetOrganizersEmails() &&
         GetStartDate() == Value->GetStartDate() && GetStarted() == Value->GetStarted() &&
         GetStrictDuration() == Value->GetStrictDuration() && GetSubject() == Value->GetSubject() &&
         GetCall() == Value->GetCall() && GetAudioOnly() == Value->GetAudioOnly() &&
         GetState() == Value->GetState() && GetMeetingMode() == Value->GetMeetingMode() &&
         GetMeetingType() == Value->GetMeetingType();
}

// The organizer and moderator vectors and the options are copied by value, so later edits to one
// object's e-mail lists do not reach the other.
void TKVXMeetingBaseInfos::CopyTo(TKVXMeetingBaseInfos& T) {
  T.FDuration = FDuration;
  T.FMeetingId = FMeetingId;
  T.FMustSendEmails = FMustSendEmails;
  T.SetCreatorEmail(FCreatorEmail);
  T.FStartDate = FStartDate;
  T.FStarted = FStarted;
  T.FStrictDuration = FStrictDuration;
  T.FSubject = FSubject;
  T.FOrganizersEmails = FOrganizersEmails;
  T.FModeratorsEmails = FModeratorsEmails;
  T.FCall = FCall;
  T.FAudioOnly = FAudioOnly;
  T.FState = FState;
  T.FMeetingMode = FMeetingMode;
  T.FMeetingType = FMeetingType;
  T.FMeetingOptions = FMeetingOptions;
}

TKVXPtr<IKVXCloneable> TKVXMeetingListingInfosImpl::Clone() {
  auto copy = MakeKVX<TKVXMeetingListingInfosImpl>();
  CopyTo(*copy);
  return copy;
}

bool TKVXMeetingListingInfosImpl::Validate() {
  const bool v = TKVXMeetingBaseInfos::Validate() && FMeetingId != 0 && !Blank(FSubject) &&
                 !Blank(FUniqueMeetingId);
  // For example, a started entry with an empty server address fails even when every other check
  // passes. For a meeting that has not started, the address is not checked.
  return FStarted ? v && !Blank(FServerAddress) : v;
}

void TKVXMeetingListingInfosImpl::CopyTo(TKVXMeetingBaseInfos& ATarget) {
  TKVXMeetingBaseInfos::CopyTo(ATarget);
  // Only a listing target, or a class derived from it, receives these fields; a target of another
  // type keeps only the base part.
  if (auto* t = dynamic_cast<TKVXMeetingListingInfosImpl*>(&ATarget)) {
    t->FServerAddress = FServerAddress;
    t->FServerRelayAddress = FServerRelayAddress;
    t->FPresenterName = FPresenterName;
    t->FRemainingTime = FRemainingTime;
    t->FUniqueMeetingId = FUniqueMeetingId;
  }
}

// History entries have no CopyTo, so the copy goes through the public setters one field at a time.
TKVXPtr<IKVXCloneable> TKVXMeetingHistoryInfosImpl::Clone() {
  auto c = MakeKVX<TKVXMeetingHistoryInfosImpl>();
  c->SetCountAttachments(GetcountAttachments());
  c->SetCreatorEmail(GetCreatorEmail());
  c->SetDuration(GetDuration());
  c->SetMeetingId(GetMeetingId());
  c->SetUniqueId(GetUniqueId());
  c->SetStartDateTime(GetStartDateTime());
  c->SetSubject(GetSubject());
  return c;
}

TKVXPtr<IKVXCloneable> TKVXMeetingEditingInfos::Clone() {
  auto copy = MakeKVX<TKVXMeetingEditingInfos>();
  CopyTo(*copy);
  return copy;
}

bool TKVXMeetingEditingInfos::RemoveAttendeeByEmail(const std::string& AEmail) {
  // With no list set there is nothing to remove. Null entries are skipped, and an entry that is
  // not a user throws through Attendee. Returning right after Delete means the index shift it
  // causes never matters.
  if (!FAttendees) return false;
  for (int i = 0; i < FAttendees->GetCount(); ++i) {
    TKVXPtr<IKVXInterface> item = FAttendees->Get(i);
    if (!item) continue;
    if (Attendee(item)->GetEmail() == AEmail) {
      FAttendees->Delete(i);
      return true;
    }
  }
  return false;
}

// Editing infos are invalid until SetAttendees supplies a list; an empty list is enough.
bool TKVXMeetingEditingInfos::Validate() { return TKVXMeetingBaseInfos::Validate() && FAttendees; }

std::string TKVXMeetingEditingInfos::ToString() {
  std::string emails;
  // Joins the e-mails with ", ", e.g. two attendees A and B give "A, B". Null entries are skipped,
  // and no list gives an empty Attendees part.
  if (FAttendees)
    for (int i = 0; i < FAttendees->GetCount(); ++i)
      if (TKVXPtr<IKVXInterface> item = FAttendees->Get(i))
        emails += (emails.empty() ? "" : ", ") + Attendee(item)->GetEmail();
  return TKVXMeetingBaseInfos::ToString() +
         fmt::sprintf(" Attendees=%s iCalendarUid=%s", emails, FiCalendarUid);
}

void TKVXMeetingEditingInfos::CopyTo(TKVXMeetingBaseInfos& ATarget) {
  TKVXMeetingBaseInfos::CopyTo(ATarget);
  if (auto* t = dynamic_cast<TKVXMeetingEditingInfos*>(&ATarget)) {
    // The attendee list is shared, not duplicated, so removing an attendee from a clone also
    // removes it from the original.
    t->FAttendees = FAttendees;
    t->FiCalendarUid = FiCalendarUid;
    t->FRecurrence = FRecurrence;
  }
}

TKVXPtr<IKVXCloneable> TKVXMeetingFullInfos::Clone() {
  auto copy = MakeKVX<TKVXMeetingFullInfos>();
  CopyTo(*copy);
  return copy;
}

bool TKVXMeetingFullInfos::Validate() {
  // The conference call takes no part in validation.
  return TKVXMeetingEditingInfos::Validate() && FMeetingId != 0 && !Blank(FSubject) &&
         !Blank(FUniqueMeetingId);
}

void TKVXMeetingFullInfos::CopyTo(TKVXMeetingBaseInfos& ATarget) {
  TKVXMeetingEditingInfos::CopyTo(ATarget);
  if (auto* t = dynamic_cast<TKVXMeetingFullInfos*>(&ATarget)) {
    // The conference call object is shared by pointer with the target.
    t->FConfCall = FConfCall;
    t->FUniqueMeetingId = FUniqueMeetingId;
  }
}

bool TKVXSipProviderInfos::Validate() {
  // Valid only when the call number, country code, name and price are all non-blank and the
  // provider id is positive.
  return !Blank(FCallNumber) && !Blank(FCountryCode) && !Blank(FName_) && !Blank(FPrice) &&
         FSipProviderId > 0;
}

TKVXPtr<IKVXCloneable> TKVXPaginedList::Clone() {
  auto copy = MakeKVX<TKVXPaginedList>();
  copy->SetFirstIndex(FFirstIndex);
  copy->SetCount(FCount);
  copy->SetItems(FItems);
  return copy;
}

TKVXPtr<IKVXMeetingListingInfos> MeetingListingInfosFromSOAP(const MeetingListingInfos& R) {
  // The start date goes through UTCToLocal, so the object holds local time, and the creator e-mail
  // passes through the normalizing setter. The presenter name, moderators and allow flags are not
  // in this record and keep their defaults.
  auto l = MakeKVX<TKVXMeetingListingInfosImpl>();
  l->SetMeetingId(R.meetingId.Get());
  l->SetDuration(R.duration.Get());
  l->SetMustSendEmails(R.mustSendEmails.Get());
  l->SetCreatorEmail(R.creatorEmail.Get());
  l->SetStartDate(UTCToLocal(R.startDate));
  l->SetTimeZone(R.timeZone.Get());
  l->SetStarted(R.started.Get());
  l->SetStrictDuration(R.strictDuration.Get());
  l->SetSubject(R.subject.Get());
  l->SetOrganizersEmails(R.organizersEmails.Get());
  l->SetCall(R.call.Get());
  l->SetState(R.state.Get());
  l->SetMeetingMode(R.mode.Get());
  l->SetMeetingType(R.type_.Get());
  l->SetMeetingOptions(R.options.Get());
  l->SetServerAddress(R.serverAddress.Get());
  l->SetServerRelayAddress(R.serverRelay.Get());
  l->SetRemainingTime(R.remainingTime.Get());
  l->SetUniqueMeetingId(R.uniqueId.Get());
  l->SetAudioOnly(R.audioOnly.Get());
  return l;
}

}  // namespace kvx
