/*
 * Implements the conversation value objects and the conversion of SOAP message records into them.
 * Message infos are filled once by their constructor. Conversation infos copy field by field
 * through a virtual CopyTo, which the full variant extends with its member list, and the full
 * infos' Clone is built on that copy. GetMessageList is the path from a SOAP reply to client
 * objects: each record's Base64 text is decoded and its UTC date turned local.
 */
#include "webservices/services/message/KVXConversationInfosImpl.h"

#include "webservices/errors/KVXWebServiceError.h"
#include "webservices/services/user/KVXUserInfosImpl.h"

namespace kvx {

// Only the sender's e-mail goes through NormalizedEmail; the other strings are taken by value and
// moved in unchanged.
TKVXConversationMessageInfosImpl::TKVXConversationMessageInfosImpl(
    int64_t AConversationId, int64_t AMessageId, std::string AMessage, TKVXLocalDateTime ADate,
    bool AIsRead, const std::string& ASenderEmail, std::string ASenderName, std::string AUsersName,
    std::string AConvName)
    : FConversationId(AConversationId),
      FMessageId(AMessageId),
      FMessage(std::move(AMessage)),
      FDate(ADate),
      FIsRead(AIsRead),
      FSenderEmail(NormalizedEmail(ASenderEmail)),
      FSenderName(std::move(ASenderName)),
      FUsersName(std::move(AUsersName)),
      FConversationName(std::move(AConvName)) {}

// Rebuilds through the constructor, so the stored sender e-mail passes NormalizedEmail a second
// time; every string is copied into the new object.
TKVXPtr<IKVXCloneable> TKVXConversationMessageInfosImpl::Clone() {
  return MakeKVX<TKVXConversationMessageInfosImpl>(FConversationId, FMessageId, FMessage, FDate,
                                                   FIsRead, FSenderEmail, FSenderName, FUsersName,
                                                   FConversationName);
}

TKVXConversationInfos::TKVXConversationInfos(int64_t AConversationId, std::string AConversationName,
                                             TKVXLocalDateTime ACreationDate,
                                             std::string ACreatorEmail,
                                             std::vector<std::string> AModeratorsEmails,
                                             std::string ATopic)
    : FConversationId(AConversationId),
      FConversationName(std::move(AConversationName)),
      FCreationDate(ACreationDate),
      FCreatorEmail(std::move(ACreatorEmail)),
      FModeratorsEmails(std::move(AModeratorsEmails)),
      FTopic(std::move(ATopic)) {}

// Copies the member e-mails too, which no constructor sets, so a copy keeps members added later
// through SetConversationMembersEmail.
void TKVXConversationInfos::CopyTo(TKVXConversationInfos& ATarget) {
  ATarget.FConversationId = FConversationId;
  ATarget.FConversationName = FConversationName;
  ATarget.FCreationDate = FCreationDate;
  ATarget.FCreatorEmail = FCreatorEmail;
  ATarget.FModeratorsEmails = FModeratorsEmails;
  ATarget.FTopic = FTopic;
  ATarget.FMembersEmails = FMembersEmails;
}

// The message is cleared first, so on success the caller gets an empty string; only an empty name
// fails, and the topic and the e-mail lists are not checked.
bool TKVXConversationInfos::Validate(std::string& AErrorMessage) {
  AErrorMessage.clear();
  if (!FConversationName.empty()) return true;
  AErrorMessage = WebServiceRSText("RS_MESSAGE_NAME_IS_EMPTY");
  return false;
}

// The member list is copied only when the target is itself a full infos; a plain target gets the
// base fields alone. The pointer is copied, so both objects then share one list.
void TKVXConversationFullInfos::CopyTo(TKVXConversationInfos& ATarget) {
  TKVXConversationInfos::CopyTo(ATarget);
  if (auto* full = dynamic_cast<TKVXConversationFullInfos*>(&ATarget))
    full->FConversationMembers = FConversationMembers;
}

// Starts from the default constructor (id -1), but CopyTo overwrites every field, so the clone
// carries the source's id.
TKVXPtr<IKVXCloneable> TKVXConversationFullInfos::Clone() {
  auto copy = MakeKVX<TKVXConversationFullInfos>();
  CopyTo(*copy);
  return copy;
}

// Passes the same list pointer, so changes made inside the list show in both the source and the
// clone.
TKVXPtr<IKVXCloneable> TKVXConversationMessages::Clone() {
  auto copy = MakeKVX<TKVXConversationMessages>(FConvId);
  copy->SetMessages(FMessages);
  return copy;
}

// Null records are skipped, so the list can be shorter than the array. A record whose text fails
// DecodeMessageText throws out of the loop, and then no list is returned at all.
TKVXPtr<IKVXInterfaceList> GetMessageList(const ArrayOfMessageInfos& AMessageInfosArray) {
  TKVXPtr<IKVXInterfaceList> list = NewCloneItemsList();
  for (const auto& m : AMessageInfosArray) {
    if (!m) continue;
    list->Add(MakeKVX<TKVXConversationMessageInfosImpl>(
        m->conversationId.Get(), m->messageId.Get(), DecodeMessageText(m->message_.Get()),
        UTCToLocal(m->date), m->isRead.Get(), m->senderEmail.Get(), m->senderName.Get(),
        m->usersName.Get(), m->conversationName.Get()));
  }
  return list;
}

}  // namespace kvx
