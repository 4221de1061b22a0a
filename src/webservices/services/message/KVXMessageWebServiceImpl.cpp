/*
 * Implements the message and conversation web-service clients, their asynchronous wrappers and the
 * factories that tie them together. Each synchronous method gets a SOAP port from the helper
 * stored at construction. It converts KVX interface objects into SOAP records, or replies back
 * into KVX objects, and makes one port call. Each call declares a guard that PreparePortType
 * receives and that stays in scope until the port call has returned. The asynchronous methods make
 * no remote call themselves: they capture their arguments by value in a lambda that receives the
 * synchronous client, and hand it to CreateOperation. The two factory functions pair each
 * synchronous client type with its port getter and its asynchronous service.
 */
#include "webservices/services/message/KVXMessageWebServiceImpl.h"

#include "foundation/object/KVXBoxedValues.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLowerCase.h"
#include "webservices/KVXWebServiceFactoryImpl.h"
#include "webservices/async/KVXAsyncServiceFactoryImpl.h"
#include "webservices/async/KVXCallWSCommand.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/errors/KVXWebServiceSuccessImpl.h"
#include "webservices/services/message/KVXConversationInfosImpl.h"
#include "webservices/services/user/KVXUserInfosImpl.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {
namespace {

// Limits in code points, applied by KVXTruncateCodePoints in CreateConversation;
// UpdateConversation does not use them.
constexpr size_t KMaxConversationName = 100;
constexpr size_t KMaxConversationTopic = 500;

// Every call in this file gets its port here, passing true as the second argument of
// PreparePortType. A null port becomes EKVXWebServiceNotPrepared, so callers never dereference a
// null port. The guard is filled by reference and must outlive the returned port's call, which is
// why each caller declares it first.
template <class Port>
TKVXPtr<Port> MessagePort(const TKVXPtr<IKVXWebServiceHelper>& AHelper,
                          TKVXPtr<IKVXInterface>& AGuard) {
  auto port = PreparePortType<Port>(AHelper, true, AGuard);
  if (!port) throw EKVXWebServiceNotPrepared("The conversation services cannot be called");
  return port;
}

// Every property is assigned, so every one is sent; the creation date goes as UTC.
void FillConversation(const TKVXPtr<IKVXConversationInfos>& AInfos, ConversationInfo& ARecord) {
  // Callers pass a ConversationEditingInfo and set its membersEmails themselves, either before or
  // after this call; this function leaves the member list untouched.
  ARecord.conversationId.Set(AInfos->GetConversationId());
  ARecord.conversationName.Set(AInfos->GetConversationName());
  ARecord.creationDate.Set(LocalToUTC(AInfos->GetCreationDate()));
  ARecord.creatorEmail.Set(AInfos->GetCreatorEmail());
  ARecord.moderatorsEmails.Set(AInfos->GetModeratorsEmails());
  ARecord.topic.Set(AInfos->GetTopic());
}

}  // namespace

TKVXMessageWebService::TKVXMessageWebService(TKVXPtr<IKVXWebServiceHelper> AHelper)
    : FWebServiceHelper(std::move(AHelper)) {
  // A null helper is rejected at construction, so the methods below do not check it again.
  KVX_ASSERT(FWebServiceHelper, "wsh");
}

// Nothing is returned; the text goes through EncodeMessageText before it is sent.
void TKVXMessageWebService::SendMessage(int64_t AConversationId, const std::string& AMessage) {
  TKVXPtr<IKVXInterface> guard;
  MessagePort<MessageServicePortType>(FWebServiceHelper, guard)
      ->sendMessage(AConversationId, EncodeMessageText(AMessage));
}

TKVXPtr<IKVXInterfaceList> TKVXMessageWebService::GetLastMessagesByConversation(
    int64_t AConversationId, int32_t ANbMsg) {
  TKVXPtr<IKVXInterface> guard;
  // GetMessageList turns the SOAP message array into an interface list; the port call runs first,
  // as its argument.
  return GetMessageList(MessagePort<MessageServicePortType>(FWebServiceHelper, guard)
                            ->getLastMessagesByConversation(AConversationId, ANbMsg));
}

TKVXPtr<IKVXInterfaceList> TKVXMessageWebService::GetLastMessageForAllConversations() {
  TKVXPtr<IKVXInterface> guard;
  return GetMessageList(MessagePort<MessageServicePortType>(FWebServiceHelper, guard)
                            ->getLastMessageForAllConversations());
}

// The id is passed through unchanged and nothing is returned.
void TKVXMessageWebService::DeleteMessage(int64_t AMessageId) {
  TKVXPtr<IKVXInterface> guard;
  MessagePort<MessageServicePortType>(FWebServiceHelper, guard)->deleteMessage(AMessageId);
}

TKVXConversationWebService::TKVXConversationWebService(TKVXPtr<IKVXWebServiceHelper> AHelper)
    : FWebServiceHelper(std::move(AHelper)) {
  KVX_ASSERT(FWebServiceHelper, "web service helper");
}

TKVXPtr<IKVXConversationMessages> TKVXConversationWebService::GetPrivateConversationAndMessages(
    const std::vector<std::string>& AEmails) {
  // The guard is declared before the port is prepared so it outlives both the port and the reply.
  TKVXPtr<IKVXInterface> guard;
  ArrayOfString emails;
  // The caller's e-mail vector is copied into the SOAP string array as it is, in order and with
  // any duplicates.
  emails.items.Set(AEmails);
  auto reply = MessagePort<ConversationServicePortType>(FWebServiceHelper, guard)
                   ->getPrivateConversationAndMessages(emails);
  // A null reply is a protocol error, not an empty result, so no conversation object is built.
  if (!reply) throw EKVXSoapReplyError("The reply holds no conversation");
  auto result = MakeKVX<TKVXConversationMessages>(reply->conversationId.Get());
  // Messages are attached after construction; the conversation id is the only constructor
  // argument.
  result->SetMessages(GetMessageList(reply->messages.Get()));
  return result;
}

// The name and topic are cut before the record is filled, so the server receives the shortened
// values. For example, a 120-character name becomes its first 100 characters. The return value is
// the id the server answers.
int64_t TKVXConversationWebService::CreateConversation(
    const TKVXPtr<IKVXConversationInfos>& AConversationInfos) {
  KVX_ASSERT(AConversationInfos, "i");
  // Lengths count characters, not bytes.
  const std::string name = AConversationInfos->GetConversationName();
  const std::string cutName = KVXTruncateCodePoints(name, KMaxConversationName);
  // Writes back into the caller's object only when something was cut, so the caller sees the
  // stored values after the call; shorter strings leave it untouched.
  if (cutName != name) AConversationInfos->SetConversationName(cutName);
  const std::string topic = AConversationInfos->GetTopic();
  const std::string cutTopic = KVXTruncateCodePoints(topic, KMaxConversationTopic);
  if (cutTopic != topic) AConversationInfos->SetTopic(cutTopic);
  ConversationEditingInfo record;
  // The member list comes only from the infos object; FillConversation does not set it.
  record.membersEmails.Set(AConversationInfos->GetConversationMembersEmail());
  FillConversation(AConversationInfos, record);
  TKVXPtr<IKVXInterface> guard;
  return MessagePort<ConversationServicePortType>(FWebServiceHelper, guard)
      ->createConversation(record);
}

TKVXPtr<IKVXConversationFullInfos> TKVXConversationWebService::GetConversationById(int64_t AId) {
  TKVXPtr<IKVXInterface> guard;
  auto reply =
      MessagePort<ConversationServicePortType>(FWebServiceHelper, guard)->getConversationById(AId);
  // Without a reply there is nothing to convert, so the call fails instead of returning null.
  if (!reply) throw EKVXSoapReplyError("The reply holds no conversation");
  // The creation date is converted back with UTCToLocal, the reverse of the LocalToUTC used when
  // sending in FillConversation.
  auto infos = MakeKVX<TKVXConversationFullInfos>(
      reply->conversationId.Get(), reply->conversationName.Get(), UTCToLocal(reply->creationDate),
      reply->creatorEmail.Get(), reply->moderatorsEmails.Get(), reply->topic.Get());
  TKVXPtr<IKVXInterfaceList> members = NewInterfaceList();
  // Null member records in the reply are skipped, so the list can hold fewer users than the
  // reply's array.
  for (const auto& m : reply->conversationMembers.Get())
    if (m) members->Add(UserInfosFromSOAP(*m));
  infos->SetConversationMembers(members);
  return infos;
}

void TKVXConversationWebService::DeleteConversation(int64_t AId) {
  TKVXPtr<IKVXInterface> guard;
  MessagePort<ConversationServicePortType>(FWebServiceHelper, guard)->deleteConversation(AId);
}

// Unlike CreateConversation, this neither truncates the name nor the topic.
void TKVXConversationWebService::UpdateConversation(
    const TKVXPtr<IKVXConversationFullInfos>& AConversationInfos) {
  KVX_ASSERT(AConversationInfos, "i");
  TKVXPtr<IKVXInterface> guard;
  // The port is prepared before the record is built, so a port that cannot be prepared fails
  // before the infos object is read.
  auto port = MessagePort<ConversationServicePortType>(FWebServiceHelper, guard);
  ConversationEditingInfo record;
  auto& emails = record.membersEmails.Mutable();
  // With no member list the e-mail array is sent empty; entries that do not support IKVXUserInfos
  // are silently skipped.
  if (TKVXPtr<IKVXInterfaceList> members = AConversationInfos->GetConversationMembers())
    for (int i = 0; i < members->GetCount(); ++i)
      if (auto user = Supports<IKVXUserInfos>(members->Get(i))) emails.push_back(user->GetEmail());
  FillConversation(AConversationInfos, record);
  port->updateConversation(record);
}

namespace {

// One entry per synchronous method; the asynchronous methods below wrap their lambdas with the
// Make_ helper named after each entry.
KVX_CALL_WS(SendMessage, IKVXMessageWebService, "ws")
KVX_CALL_WS(GetLastMessagesByConversation, IKVXMessageWebService, "ws")
KVX_CALL_WS(GetLastMessageForAllConversations, IKVXMessageWebService, "ws")
KVX_CALL_WS(DeleteMessage, IKVXMessageWebService, "ws")
KVX_CALL_WS(GetPrivateConversationAndMessages, IKVXConversationWebService, "ws")
KVX_CALL_WS(CreateConversation, IKVXConversationWebService, "ws")
KVX_CALL_WS(GetConversationById, IKVXConversationWebService, "ws")
KVX_CALL_WS(DeleteConversation, IKVXConversationWebService, "ws")
KVX_CALL_WS(UpdateConversation, IKVXConversationWebService, "ws")

}  // namespace

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncMessageService::SendMessage(
    int64_t AConversationId, const std::string& AMessage) {
  // The lambda copies the id and the text, so the operation does not depend on the caller's
  // arguments once this returns. Calls without a value report WebServiceSuccess as their result.
  return CreateOperation(Make_SendMessage([=](const TKVXPtr<IKVXMessageWebService>& S) {
    S->SendMessage(AConversationId, AMessage);
    return WebServiceSuccess();
  }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncMessageService::GetLastMessagesByConversation(
    int64_t AConversationId, int32_t ANbMsg) {
  return CreateOperation(
      Make_GetLastMessagesByConversation([=](const TKVXPtr<IKVXMessageWebService>& S) {
        // The list is upcast to IKVXInterface, the common result type of every operation.
        return TKVXPtr<IKVXInterface>(S->GetLastMessagesByConversation(AConversationId, ANbMsg));
      }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncMessageService::GetLastMessageForAllConversations() {
  return CreateOperation(
      Make_GetLastMessageForAllConversations([](const TKVXPtr<IKVXMessageWebService>& S) {
        // There are no arguments to capture, hence the empty capture list.
        return TKVXPtr<IKVXInterface>(S->GetLastMessageForAllConversations());
      }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncMessageService::DeleteMessage(int64_t AMessageId) {
  return CreateOperation(Make_DeleteMessage([=](const TKVXPtr<IKVXMessageWebService>& S) {
    S->DeleteMessage(AMessageId);
    return WebServiceSuccess();
  }));
}

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncConversationService::GetPrivateConversationAndMessages(
    const std::vector<std::string>& AEmails) {
  return CreateOperation(
      Make_GetPrivateConversationAndMessages([=](const TKVXPtr<IKVXConversationWebService>& S) {
        return TKVXPtr<IKVXInterface>(S->GetPrivateConversationAndMessages(AEmails));
      }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncConversationService::CreateConversation(
    const TKVXPtr<IKVXConversationInfos>& AConversationInfos) {
  return CreateOperation(Make_CreateConversation([=](const TKVXPtr<IKVXConversationWebService>& S) {
    // The returned id is boxed in a TKVXInt64 to fit the interface result. The infos pointer is
    // captured, not copied, so the truncation done by CreateConversation changes the caller's
    // object.
    return TKVXPtr<IKVXInterface>(MakeKVX<TKVXInt64>(S->CreateConversation(AConversationInfos)));
  }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncConversationService::GetConversationById(int64_t AId) {
  return CreateOperation(
      Make_GetConversationById([=](const TKVXPtr<IKVXConversationWebService>& S) {
        return TKVXPtr<IKVXInterface>(S->GetConversationById(AId));
      }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncConversationService::DeleteConversation(int64_t AId) {
  return CreateOperation(Make_DeleteConversation([=](const TKVXPtr<IKVXConversationWebService>& S) {
    S->DeleteConversation(AId);
    return WebServiceSuccess();
  }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncConversationService::UpdateConversation(
    const TKVXPtr<IKVXConversationFullInfos>& AConversationInfos) {
  return CreateOperation(Make_UpdateConversation([=](const TKVXPtr<IKVXConversationWebService>& S) {
    // The infos pointer is captured as shared, so changes the caller makes before the operation
    // runs are what gets sent.
    S->UpdateConversation(AConversationInfos);
    return WebServiceSuccess();
  }));
}

namespace {

using TKVXMessageWebServiceFactoryImpl =
    TKVXSoapWebServiceFactoryOf<TKVXMessageWebService, NewMessageServicePortTypeGetter, true>;
using TKVXConversationWebServiceFactoryImpl =
    TKVXSoapWebServiceFactoryOf<TKVXConversationWebService, NewConversationServicePortTypeGetter,
                                true>;

}  // namespace

// The cache and the retriever factory are moved into the composed factory, which pairs the message
// client type with TKVXAsyncMessageService.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncMessageServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory) {
  return MakeKVX<
      TKVXAsyncServiceFactoryOf<TKVXAbstractAsyncServiceFactoryImpl,
                                TKVXMessageWebServiceFactoryImpl, TKVXAsyncMessageService>>(
      std::move(ACache), std::move(AFactory));
}

TKVXPtr<IKVXAsyncServiceFactory> NewAsyncConversationServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory) {
  // Same composition as the message factory, with the conversation client and its async service.
  return MakeKVX<TKVXAsyncServiceFactoryOf<TKVXAbstractAsyncServiceFactoryImpl,
                                           TKVXConversationWebServiceFactoryImpl,
                                           TKVXAsyncConversationService>>(std::move(ACache),
                                                                          std::move(AFactory));
}

}  // namespace kvx
