/*
 * Declares the interfaces of the message and conversation services in two forms: synchronous
 * clients that return results directly, and asynchronous services whose methods each return an
 * IKVXAsyncServiceOperation for the same call. Both forms list the same operations with the same
 * parameters, so moving a caller from one form to the other changes only how the result arrives.
 */
#pragma once
// The message and conversation services. Synchronous clients run on the worker of one call;
// asynchronous services are used on the main thread.

#include <string>
#include <vector>

#include "webservices/KVXWebService.h"
#include "webservices/async/KVXAsyncService.h"
#include "webservices/services/message/KVXConversationInfos.h"

namespace kvx {

// Messages are addressed by conversation id when sent or listed, and by message id when deleted.
class IKVXMessageWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6A2C8E05-D3F1-4B97-8C60-1E5F9A3D7B28}");
  virtual void SendMessage(int64_t AConversationId, const std::string& AMessage) = 0;
  virtual TKVXPtr<IKVXInterfaceList> GetLastMessagesByConversation(int64_t AConversationId,
                                                                   int32_t ANbMsg) = 0;
  virtual TKVXPtr<IKVXInterfaceList> GetLastMessageForAllConversations() = 0;
  virtual void DeleteMessage(int64_t AMessageId) = 0;
};

// Members travel as e-mails when a conversation is created and come back as user records from
// GetConversationById.
class IKVXConversationWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C97B3F10-5E24-4A68-B1D7-0A8E6C2F4D93}");
  // Finds the conversation by a list of e-mails, not by an id.
  virtual TKVXPtr<IKVXConversationMessages> GetPrivateConversationAndMessages(
      const std::vector<std::string>& AEmails) = 0;
  // Cuts a name over 100 and a topic over 500 characters, in AConversationInfos too.
  virtual int64_t CreateConversation(const TKVXPtr<IKVXConversationInfos>& AConversationInfos) = 0;
  virtual TKVXPtr<IKVXConversationFullInfos> GetConversationById(int64_t AId) = 0;
  virtual void DeleteConversation(int64_t AId) = 0;
  // Takes full infos, while CreateConversation takes plain ones.
  virtual void UpdateConversation(const TKVXPtr<IKVXConversationFullInfos>& AConversationInfos) = 0;
};

// Same operations as IKVXMessageWebService, each returning an operation object in place of the
// result.
class IKVXAsyncMessageService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3F5D0B82-A6C7-4E19-9D24-B8E0F1C6A357}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> SendMessage(int64_t AConversationId,
                                                         const std::string& AMessage) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetLastMessagesByConversation(int64_t AConversationId,
                                                                           int32_t ANbMsg) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetLastMessageForAllConversations() = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> DeleteMessage(int64_t AMessageId) = 0;
};

// Same operations as IKVXConversationWebService, each returning an operation object in place of
// the result.
class IKVXAsyncConversationService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E82A4C61-0B95-4D3E-A7F8-5C1D9B0E6A24}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetPrivateConversationAndMessages(
      const std::vector<std::string>& AEmails) = 0;
  // Delivers a TKVXInt64 with the new id (it also answers IKVXInteger with the low 32 bits).
  virtual TKVXPtr<IKVXAsyncServiceOperation> CreateConversation(
      const TKVXPtr<IKVXConversationInfos>& AConversationInfos) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetConversationById(int64_t AId) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> DeleteConversation(int64_t AId) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> UpdateConversation(
      const TKVXPtr<IKVXConversationFullInfos>& AConversationInfos) = 0;
};

}  // namespace kvx
