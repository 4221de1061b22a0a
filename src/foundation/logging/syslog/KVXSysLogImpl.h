#pragma once
// The syslog sink: records at or above its level go, as RFC 5424 messages, to one server. All
// network work, connection and reconnection included, happens on the sink's own thread; a stream
// server that is down costs the logging threads nothing. Any thread.

#include <atomic>
#include <deque>
#include <memory>

#include "foundation/logging/KVXAsyncLog.h"
#include "foundation/logging/KVXFilterLog.h"
#include "foundation/logging/syslog/KVXSysLog.h"

namespace kvx {

class TKVXSysLogTransport;
class TLoggerProUDPSyslogPacket;

class TKVXLogToSysLog : public TKVXFilterLog,
                        public virtual ILogToSysLog,
                        public virtual IKVXAsyncCallback,
                        public virtual IKVXLogFlush {
 public:
  TKVXLogToSysLog(const std::string& AIP, KVXSysLogProtocol AProtocol, uint16_t APort,
                  const TKVXSysLogOptions& AOptions = DefaultSysLogOptions());
  ~TKVXLogToSysLog() override;

  void Log(const TLogItem& AItem) override;
  std::string GetAdressAndPort() override;
  void DoAsynchronousLog(std::vector<TLogItem>& AList) override;
  bool Flush(std::chrono::milliseconds ATimeout) override;

  // The packet of a record as this sink sends it.
  TLoggerProUDPSyslogPacket BuildPacket(const TLogItem& AItem) const;

  int ConnectFailures() const { return FConnectFailures.load(); }

 private:
  void SendStream(std::vector<TLogItem>& AList);

  std::unique_ptr<TKVXSysLogTransport> FTransport;
  std::string FAddress;
  uint16_t FPort;
  KVXSysLogProtocol FProtocol;
  TKVXSysLogOptions FOptions;
  TKVXPtr<IKVXAsyncLog> FWriter;

  // The stream state: touched by the sink's own thread only.
  std::deque<TLogItem> FBacklog;
  uint64_t FDropped = 0;
  bool FOutage = false;
  std::chrono::milliseconds FRetryDelay;
  std::chrono::steady_clock::time_point FNextAttempt{};
  std::atomic<int> FConnectFailures{0};
};

}  // namespace kvx
