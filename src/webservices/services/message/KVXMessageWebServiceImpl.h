/*
 * Declares the synchronous message and conversation clients, their asynchronous services and the
 * two factory functions that build those services. Each synchronous client keeps one const helper,
 * set at construction and returned by GetWebServiceHelper. The asynchronous classes inherit their
 * constructors from TKVXAsyncService and only turn each call into an operation.
 */
#pragma once
// The message and conversation clients (threads: KVXMessageWebService.h).

#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "config/legacy/KVXProxySettings.h"
#include "webservices/KVXWebServiceFactory.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/services/message/KVXMessageWebService.h"

namespace kvx {

// Each method prepares its own port and makes one SOAP call; the object holds no other state.
class TKVXMessageWebService : public TKVXInterfacedObject, public virtual IKVXMessageWebService {
 public:
  explicit TKVXMessageWebService(TKVXPtr<IKVXWebServiceHelper> AHelper);
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return FWebServiceHelper; }
  void SendMessage(int64_t AConversationId, const std::string& AMessage) override;
  TKVXPtr<IKVXInterfaceList> GetLastMessagesByConversation(int64_t AConversationId,
                                                           int32_t ANbMsg) override;
  TKVXPtr<IKVXInterfaceList> GetLastMessageForAllConversations() override;
  void DeleteMessage(int64_t AMessageId) override;

 private:
  // Set once in the constructor, which asserts that it is non-null.
  const TKVXPtr<IKVXWebServiceHelper> FWebServiceHelper;
};

// Same layout as the message client; create and update also convert between infos objects and SOAP
// conversation records.
class TKVXConversationWebService : public TKVXInterfacedObject,
                                   public virtual IKVXConversationWebService {
 public:
  explicit TKVXConversationWebService(TKVXPtr<IKVXWebServiceHelper> AHelper);
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return FWebServiceHelper; }
  TKVXPtr<IKVXConversationMessages> GetPrivateConversationAndMessages(
      const std::vector<std::string>& AEmails) override;
  int64_t CreateConversation(const TKVXPtr<IKVXConversationInfos>& AConversationInfos) override;
  TKVXPtr<IKVXConversationFullInfos> GetConversationById(int64_t AId) override;
  void DeleteConversation(int64_t AId) override;
  void UpdateConversation(const TKVXPtr<IKVXConversationFullInfos>& AConversationInfos) override;

 private:
  // Set once in the constructor, which asserts that it is non-null.
  const TKVXPtr<IKVXWebServiceHelper> FWebServiceHelper;
};

// Each method returns an operation that later calls the matching method of IKVXMessageWebService;
// nothing is sent when it is called.
class TKVXAsyncMessageService : public TKVXAsyncService, public virtual IKVXAsyncMessageService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TKVXPtr<IKVXAsyncServiceOperation> SendMessage(int64_t AConversationId,
                                                 const std::string& AMessage) override;
  TKVXPtr<IKVXAsyncServiceOperation> GetLastMessagesByConversation(int64_t AConversationId,
                                                                   int32_t ANbMsg) override;
  TKVXPtr<IKVXAsyncServiceOperation> GetLastMessageForAllConversations() override;
  TKVXPtr<IKVXAsyncServiceOperation> DeleteMessage(int64_t AMessageId) override;
};

// The methods mirror IKVXConversationWebService one for one, each returning an operation instead
// of a result.
class TKVXAsyncConversationService : public TKVXAsyncService,
                                     public virtual IKVXAsyncConversationService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TKVXPtr<IKVXAsyncServiceOperation> GetPrivateConversationAndMessages(
      const std::vector<std::string>& AEmails) override;
  TKVXPtr<IKVXAsyncServiceOperation> CreateConversation(
      const TKVXPtr<IKVXConversationInfos>& AConversationInfos) override;
  TKVXPtr<IKVXAsyncServiceOperation> GetConversationById(int64_t AId) override;
  TKVXPtr<IKVXAsyncServiceOperation> DeleteConversation(int64_t AId) override;
  TKVXPtr<IKVXAsyncServiceOperation> UpdateConversation(
      const TKVXPtr<IKVXConversationFullInfos>& AConversationInfos) override;
};

// Both factories take ownership of the cache and the retriever factory, which are moved in.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncMessageServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory);
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncConversationServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory);

}  // namespace kvx
