/*
 * Declares the concrete conversation objects behind the interfaces of KVXConversationInfos.h.
 * Message infos are read-only after construction. Conversation infos keep their fields protected
 * and copy through a virtual CopyTo, which the full variant extends with its member list and on
 * which its Clone relies. The messages object pairs a conversation id with a message list whose
 * items GetMessageList builds from SOAP records.
 */
#pragma once
// The conversation objects (threads: KVXConversationInfos.h).

#include "webservices/services/message/KVXConversationInfos.h"
#include "webservices/services/message/KVXMessageServiceBinding.h"

namespace kvx {

// Has getters only, so after the constructor nothing changes its fields; Clone is the way to get a
// separate copy.
class TKVXConversationMessageInfosImpl : public TKVXInterfacedObject,
                                         public virtual IKVXConversationMessageInfos,
                                         public virtual IKVXCloneable {
 public:
  // The sender's e-mail is trimmed and lower-cased.
  TKVXConversationMessageInfosImpl(int64_t AConversationId, int64_t AMessageId,
                                   std::string AMessage, TKVXLocalDateTime ADate, bool AIsRead,
                                   const std::string& ASenderEmail, std::string ASenderName,
                                   std::string AUsersName, std::string AConvName);
  TKVXPtr<IKVXCloneable> Clone() override;
  int64_t GetConversationId() override { return FConversationId; }
  int64_t GetMessageId() override { return FMessageId; }
  std::string GetMessage() override { return FMessage; }
  TKVXLocalDateTime GetDate() override { return FDate; }
  bool GetIsRead() override { return FIsRead; }
  std::string GetSenderEmail() override { return FSenderEmail; }
  std::string GetSenderName() override { return FSenderName; }
  std::string GetUsersName() override { return FUsersName; }
  std::string GetConversationName() override { return FConversationName; }

 private:
  // Both ids default to 0, but the constructor sets every field, so these defaults are not seen
  // through it.
  int64_t FConversationId = 0, FMessageId = 0;
  std::string FMessage;
  TKVXLocalDateTime FDate;
  bool FIsRead = false;
  std::string FSenderEmail, FSenderName, FUsersName, FConversationName;
};

// Not cloneable itself; only the full variant adds IKVXCloneable.
class TKVXConversationInfos : public TKVXInterfacedObject, public virtual IKVXConversationInfos {
 public:
  // Leaves the id at -1 and every string and list empty; the full variant's Clone starts from this
  // state before copying.
  TKVXConversationInfos() = default;
  TKVXConversationInfos(int64_t AConversationId, std::string AConversationName,
                        TKVXLocalDateTime ACreationDate, std::string ACreatorEmail,
                        std::vector<std::string> AModeratorsEmails, std::string ATopic);
  // Virtual so that copying through a base reference still brings the member list when the source
  // and the target are both full infos.
  virtual void CopyTo(TKVXConversationInfos& ATarget);
  int64_t GetConversationId() override { return FConversationId; }
  std::string GetConversationName() override { return FConversationName; }
  TKVXLocalDateTime GetCreationDate() override { return FCreationDate; }
  std::string GetCreatorEmail() override { return FCreatorEmail; }
  std::vector<std::string> GetModeratorsEmails() override { return FModeratorsEmails; }
  std::string GetTopic() override { return FTopic; }
  void SetTopic(const std::string& AValue) override { FTopic = AValue; }
  // The member e-mails are set only through this setter or CopyTo; the constructor leaves them
  // empty.
  std::vector<std::string> GetConversationMembersEmail() override { return FMembersEmails; }
  void SetConversationMembersEmail(const std::vector<std::string>& A) override {
    FMembersEmails = A;
  }
  void SetConversationName(const std::string& AValue) override { FConversationName = AValue; }
  void SetCreatorEmail(const std::string& AValue) override { FCreatorEmail = AValue; }
  void SetModeratorsEmails(const std::vector<std::string>& A) override { FModeratorsEmails = A; }
  bool Validate(std::string& AErrorMessage) override;

 protected:
  int64_t FConversationId = -1;
  std::string FConversationName;
  TKVXLocalDateTime FCreationDate;
  std::string FCreatorEmail;
  std::vector<std::string> FModeratorsEmails;
  std::string FTopic;
  std::vector<std::string> FMembersEmails;
};

// Inherits both base constructors, so it can be built with or without an id; no constructor sets
// the member list.
class TKVXConversationFullInfos : public TKVXConversationInfos,
                                  public virtual IKVXConversationFullInfos,
                                  public virtual IKVXCloneable {
 public:
  using TKVXConversationInfos::TKVXConversationInfos;
  // Adds the member list to the base copy; Clone depends on this override being the one called.
  void CopyTo(TKVXConversationInfos& ATarget) override;
  // The member list is shared with the clone.
  TKVXPtr<IKVXCloneable> Clone() override;
  TKVXPtr<IKVXInterfaceList> GetConversationMembers() override { return FConversationMembers; }
  void SetConversationMembers(const TKVXPtr<IKVXInterfaceList>& A) override {
    FConversationMembers = A;
  }

 private:
  // Holds IKVXUserInfos items; CopyTo copies the pointer, not the items.
  TKVXPtr<IKVXInterfaceList> FConversationMembers;
};

class TKVXConversationMessages : public TKVXInterfacedObject,
                                 public virtual IKVXConversationMessages,
                                 public virtual IKVXCloneable {
 public:
  // The id defaults to 0, not -1 as in conversation infos, and the message list is not set here.
  explicit TKVXConversationMessages(int64_t AConvId = 0) : FConvId(AConvId) {}
  // The message list is shared with the clone.
  TKVXPtr<IKVXCloneable> Clone() override;
  int64_t GetConversationId() override { return FConvId; }
  TKVXPtr<IKVXInterfaceList> GetMessages() override { return FMessages; }
  void SetMessages(const TKVXPtr<IKVXInterfaceList>& AValue) override { FMessages = AValue; }

 private:
  TKVXPtr<IKVXInterfaceList> FMessages;
  int64_t FConvId;
};

// A clone-items list of message infos, one per record in order; texts decoded, dates local.
TKVXPtr<IKVXInterfaceList> GetMessageList(const ArrayOfMessageInfos& AMessageInfosArray);

}  // namespace kvx
