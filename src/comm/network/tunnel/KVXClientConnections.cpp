/*
 * Implements the client connection record. Session calls go to a separate session object made by
 * NewSession when the record is built. The TCP and UDP states, the connection login, the password
 * and the net-client pointer are kept here, each read and written under one mutex. Send and
 * IsSendQueueEmpty copy the net-client pointer under that mutex and use the copy after releasing
 * it. The class has no name outside this file, so NewClientConnection is the way to make one.
 */
#include <mutex>

#include "comm/network/tunnel/KVXConnections.h"
#include "comm/network/tunnel/KVXNetClient.h"

namespace kvx {
namespace {

// The session part is a session object of its own, which every session call goes to.
class TKVXClientConnection : public TKVXInterfacedObject, public virtual IKVXClientConnection {
 public:
  // Session data, nickname, login, ID and data list all go to FSession; this object keeps no copy
  // of them.
  TKVXThreadObject* GetMyData(const std::string& AIdentifier) override {
    return FSession->GetMyData(AIdentifier);
  }
  void SetMyData(const std::string& AIdentifier,
                 std::unique_ptr<TKVXThreadObject>& AData) override {
    FSession->SetMyData(AIdentifier, AData);
  }
  void RemoveMyData(const std::string& AIdentifier) override {
    FSession->RemoveMyData(AIdentifier);
  }
  std::string GetUserNickname() override { return FSession->GetUserNickname(); }
  void SetUserNickname(const std::string& AValue) override { FSession->SetUserNickname(AValue); }
  std::string GetLogin() override { return FSession->GetLogin(); }
  void SetLogin(const std::string& AValue) override { FSession->SetLogin(AValue); }
  int32_t GetID() override { return FSession->GetID(); }
  void SetID(int32_t AValue) override { FSession->SetID(AValue); }
  TKVXSessionDataList& GetDataList() override { return FSession->GetDataList(); }

  // States are stored as given, with no range check; each accessor takes FLock.
  uint8_t GetTCPState() override {
    std::lock_guard lock(FLock);
    return FTCPState;
  }
  void SetTCPState(uint8_t AValue) override {
    std::lock_guard lock(FLock);
    FTCPState = AValue;
  }
  uint8_t GetUDPState() override {
    std::lock_guard lock(FLock);
    return FUDPState;
  }
  void SetUDPState(uint8_t AValue) override {
    std::lock_guard lock(FLock);
    FUDPState = AValue;
  }
  // Goes through GetTCPState, so the lock is taken once. Only the value 1 counts as logged in, and
  // the starting value 0 does not.
  bool UserLogged() override { return GetTCPState() == 1; }

  std::string GetConnectionLogin() override {
    std::lock_guard lock(FLock);
    return FConnectionLogin;
  }
  void SetConnectionLogin(const std::string& AValue) override {
    std::lock_guard lock(FLock);
    FConnectionLogin = AValue;
  }
  // Returns a copy made while the lock is held.
  TKVXSecureString GetPassword() override {
    std::lock_guard lock(FLock);
    return FPassword;
  }
  void SetPassword(const TKVXSecureString& AValue) override {
    std::lock_guard lock(FLock);
    FPassword = AValue;
  }
  TKVXNetClient* GetNetClient() override {
    std::lock_guard lock(FLock);
    return FNetClient;
  }
  // Only the pointer is stored, with no ownership taken; nullptr makes Send do nothing and
  // IsSendQueueEmpty report true.
  void SetNetClient(TKVXNetClient* AValue) override {
    std::lock_guard lock(FLock);
    FNetClient = AValue;
  }
  void Send(TNetworkProtocol AProtocol, TKVXMsgPriority APriority, TKVXBytes AMsg) override {
    // The pointer is read under FLock, but the send runs after the lock is released, so a slow
    // send does not hold up the state accessors. The arguments are reordered to the client's
    // protocol, message, priority.
    if (TKVXNetClient* client = GetNetClient()) client->Send(AProtocol, std::move(AMsg), APriority);
  }
  bool IsSendQueueEmpty() override {
    TKVXNetClient* client = GetNetClient();
    // With no net client the queue counts as empty.
    return !client || client->IsSendQueueEmpty();
  }

 private:
  // Made once for each connection object and never replaced.
  const TKVXPtr<IKVXSession> FSession = NewSession();
  std::mutex FLock;
  uint8_t FTCPState = 0;
  uint8_t FUDPState = 0;
  std::string FConnectionLogin;
  TKVXSecureString FPassword;
  TKVXNetClient* FNetClient = nullptr;
};

}  // namespace

TKVXPtr<IKVXClientConnection> NewClientConnection() { return MakeKVX<TKVXClientConnection>(); }

}  // namespace kvx
