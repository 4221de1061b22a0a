/*
 * Declares the SOAP records and port types of the message and conversation services. Each record
 * lists its fields as TSoapValue members and names them for the XML layer through SoapDesc. Each
 * port type is an interface whose implementation forwards every method to Invoke with the server
 * operation's name and its arguments in order. The inline getters pair each port type with its
 * WSDL path, and the two text functions handle the Base64 form of message bodies.
 */
#pragma once
// The SOAP contracts of the message and conversation services (data namespace; ArrayOfString
// in the service namespace). Used by the worker thread of one call.

#include <memory>
#include <string>
#include <vector>

#include "webservices/services/contactserver/KVXContactServerBinding.h"
#include "webservices/soap/KVXSoapPortType.h"
#include "webservices/soap/KVXUserSoapTypes.h"
#include "webservices/soap/KVXWebServicePortTypeGetter.h"

namespace kvx {

// One message as the server sends it; GetMessageList turns an array of these into client message
// infos, decoding message_ and moving date to local time.
class MessageInfos : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<int64_t> conversationId;
  TSoapValue<std::string> conversationName;
  TSoapValue<TKVXSoapDateTime> date;
  TSoapValue<bool> isRead;
  TSoapValue<std::string> message_;  // Base64 text
  TSoapValue<int64_t> messageId;
  TSoapValue<std::string> senderEmail;
  TSoapValue<std::string> senderName;
  TSoapValue<std::string> usersName;
};
using ArrayOfMessageInfos = std::vector<std::unique_ptr<MessageInfos>>;

// Base of the editing and full records, whose descriptors extend this one, so all three share
// these fields.
class ConversationInfo : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<int64_t> conversationId;
  TSoapValue<std::string> conversationName;
  TSoapValue<TKVXSoapDateTime> creationDate;
  TSoapValue<std::string> creatorEmail;
  TSoapValue<std::vector<std::string>> moderatorsEmails;
  TSoapValue<std::string> topic;
};

// The record createConversation and updateConversation take: the base fields plus the members'
// e-mails.
class ConversationEditingInfo : public ConversationInfo {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::vector<std::string>> membersEmails;
};

// The record getConversationById returns, adding the members as full user records.
class ConversationFullInfo : public ConversationInfo {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::vector<std::unique_ptr<TUserInfos>>> conversationMembers;
};

// The reply of getPrivateConversationAndMessages: an id and its messages.
class ConversationMessages : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<int64_t> conversationId;
  TSoapValue<ArrayOfMessageInfos> messages;
};

// Mirrors the server's message operations; its arguments are positional, named arg0 and arg1.
class MessageServicePortType : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D2A6F0E8-3B51-4C79-A8E4-9F0B1C7D5A36}");
  virtual ArrayOfMessageInfos getLastMessagesByConversation(int64_t arg0, int32_t arg1) = 0;
  virtual void deleteMessage(int64_t arg0) = 0;
  virtual ArrayOfMessageInfos getLastMessageForAllConversations() = 0;
  virtual void sendMessage(int64_t arg0, const std::string& arg1) = 0;
};

class TMessageServicePortTypeImpl : public TKVXSoapPortType, public virtual MessageServicePortType {
 public:
  using TKVXSoapPortType::TKVXSoapPortType;
  // The second name given to Invoke is the element name of the array items in the reply;
  // operations that return a single record or nothing pass only the operation name.
  ArrayOfMessageInfos getLastMessagesByConversation(int64_t arg0, int32_t arg1) override {
    return Invoke<ArrayOfMessageInfos>({"getLastMessagesByConversation", "MessageInfos"}, arg0,
                                       arg1);
  }
  void deleteMessage(int64_t arg0) override { Invoke<void>({"deleteMessage"}, arg0); }
  ArrayOfMessageInfos getLastMessageForAllConversations() override {
    return Invoke<ArrayOfMessageInfos>({"getLastMessageForAllConversations", "MessageInfos"});
  }
  void sendMessage(int64_t arg0, const std::string& arg1) override {
    Invoke<void>({"sendMessage"}, arg0, arg1);
  }
};

class ConversationServicePortType : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4E8B1A73-C6D0-4F25-9B3A-E7F2D0C8A914}");
  virtual std::unique_ptr<ConversationMessages> getPrivateConversationAndMessages(
      const ArrayOfString& arg0) = 0;
  virtual void deleteConversation(int64_t arg0) = 0;
  virtual void updateConversation(const ConversationEditingInfo& arg0) = 0;
  virtual int64_t createConversation(const ConversationEditingInfo& arg0) = 0;
  virtual std::unique_ptr<ConversationFullInfo> getConversationById(int64_t arg0) = 0;
};

class TConversationServicePortTypeImpl : public TKVXSoapPortType,
                                         public virtual ConversationServicePortType {
 public:
  using TKVXSoapPortType::TKVXSoapPortType;
  // A single-record reply, so only the operation name is passed; the returned pointer owns the
  // record.
  std::unique_ptr<ConversationMessages> getPrivateConversationAndMessages(
      const ArrayOfString& arg0) override {
    return Invoke<std::unique_ptr<ConversationMessages>>({"getPrivateConversationAndMessages"},
                                                         arg0);
  }
  void deleteConversation(int64_t arg0) override { Invoke<void>({"deleteConversation"}, arg0); }
  void updateConversation(const ConversationEditingInfo& arg0) override {
    Invoke<void>({"updateConversation"}, arg0);
  }
  int64_t createConversation(const ConversationEditingInfo& arg0) override {
    return Invoke<int64_t>({"createConversation"}, arg0);
  }
  std::unique_ptr<ConversationFullInfo> getConversationById(int64_t arg0) override {
    return Invoke<std::unique_ptr<ConversationFullInfo>>({"getConversationById"}, arg0);
  }
};

// Each call makes a new getter bound to the message service's WSDL path.
inline TKVXPtr<IKVXWebServicePortTypeGetter> NewMessageServicePortTypeGetter() {
  return MakeKVX<TKVXWebServicePortTypeGetter<TMessageServicePortTypeImpl>>(
      "services/MessageService?wsdl");
}
// Same pattern as the message service getter, with the conversation service's path.
inline TKVXPtr<IKVXWebServicePortTypeGetter> NewConversationServicePortTypeGetter() {
  return MakeKVX<TKVXWebServicePortTypeGetter<TConversationServicePortTypeImpl>>(
      "services/ConversationService?wsdl");
}

// Message texts travel as MIME Base64 of their UTF-8 bytes: CR LF after every 76 characters.
std::string EncodeMessageText(std::string_view AText);
// Line breaks are ignored; a text that is no Base64 raises EKVXSoapReplyError.
std::string DecodeMessageText(std::string_view AText);

}  // namespace kvx
