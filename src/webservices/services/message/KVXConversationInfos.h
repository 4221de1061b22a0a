#pragma once
// Conversations outside meetings as the scenes see them: message infos, conversation infos
// (plain and with their members) and the messages of one conversation. Built on a worker and
// handed to the main thread as clones; no lock of their own.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/object/KVXCloneable.h"
#include "webservices/timezone/KVXTimeZone.h"

namespace kvx {

class IKVXConversationMessageInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8C3F0D29-B416-4E7A-A5C8-E1D9F02B6A47}");
  virtual int64_t GetConversationId() = 0;
  virtual int64_t GetMessageId() = 0;
  virtual std::string GetMessage() = 0;
  virtual TKVXLocalDateTime GetDate() = 0;
  virtual bool GetIsRead() = 0;
  virtual std::string GetSenderEmail() = 0;
  virtual std::string GetSenderName() = 0;
  virtual std::string GetUsersName() = 0;
  virtual std::string GetConversationName() = 0;
};

class IKVXConversationInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F60A2B84-1D57-4C93-8E0F-3A6C9B2E7D15}");
  virtual int64_t GetConversationId() = 0;  // -1 for infos made without id
  virtual std::string GetConversationName() = 0;
  virtual TKVXLocalDateTime GetCreationDate() = 0;
  virtual std::string GetCreatorEmail() = 0;
  virtual std::vector<std::string> GetModeratorsEmails() = 0;
  virtual std::string GetTopic() = 0;
  virtual void SetTopic(const std::string& AValue) = 0;
  virtual std::vector<std::string> GetConversationMembersEmail() = 0;
  virtual void SetConversationMembersEmail(const std::vector<std::string>& AValue) = 0;
  virtual void SetConversationName(const std::string& AValue) = 0;
  virtual void SetCreatorEmail(const std::string& AValue) = 0;
  virtual void SetModeratorsEmails(const std::vector<std::string>& AValue) = 0;
  // False with the translated "RS_MESSAGE_NAME_IS_EMPTY" for an empty name.
  virtual bool Validate(std::string& AErrorMessage) = 0;
};

class IKVXConversationFullInfos : public virtual IKVXConversationInfos {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2B7D94E1-6A08-4F35-B3C2-D8E1A0F5C769}");
  virtual TKVXPtr<IKVXInterfaceList> GetConversationMembers() = 0;  // IKVXUserInfos
  virtual void SetConversationMembers(const TKVXPtr<IKVXInterfaceList>& AValue) = 0;
};

class IKVXConversationMessages : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A1E8C350-F972-4D6B-9A04-7C3B5E1D8F26}");
  virtual int64_t GetConversationId() = 0;
  virtual TKVXPtr<IKVXInterfaceList> GetMessages() = 0;
  virtual void SetMessages(const TKVXPtr<IKVXInterfaceList>& AValue) = 0;
};

}  // namespace kvx
