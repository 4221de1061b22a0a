#pragma once
// Syslog sinks: RFC 5424 messages over UDP, TCP or TLS to the servers named in config.ini or in
// machine policy, and the server lists that name them. Any thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/logging/KVXLogItem.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXLogDispatcher;

enum class KVXSysLogProtocol : uint8_t { UDP = 0, TCP = 1, SSLOverTCP = 2 };

// "UDP", "TCP", "TCP-SSL".
std::string_view SysLogProtocolName(KVXSysLogProtocol AProtocol);
// 514 for UDP, 6514 for TCP and TLS.
uint16_t SysLogDefaultPort(KVXSysLogProtocol AProtocol);

class ILogToSysLog : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6B9F2D14-3A8E-4C57-91E0-C4D7A2F86B33}");
  // Address and port without separator: the key by which duplicates are recognised.
  virtual std::string GetAdressAndPort() = 0;
};

struct TKVXSysLogOptions {
  std::string CAFile;  // empty: the system trust store
  std::chrono::milliseconds ConnectTimeout{5000};
  std::chrono::milliseconds RetryMin{500};  // first reconnection delay, doubled per failure
  std::chrono::milliseconds RetryMax{30000};
  size_t MaxBacklog = 10000;  // records kept while a stream server is unreachable
  // Empty: the machine's name, the executable's file name, the program version.
  std::string HostName, AppName, Version;
};

// The options of sinks created from server lists (tests point them at their own CA).
TKVXSysLogOptions DefaultSysLogOptions();
void SetDefaultSysLogOptions(const TKVXSysLogOptions& AOptions);

struct TKVXSysLogServer {
  std::string Item;  // the list item as given
  std::string Host;
  uint16_t Port = 0;
  bool BadPort = false;  // the port part is not a number
};

// Splits a server list: "host[:port], ..." with optional surrounding quotes.
std::vector<TKVXSysLogServer> ParseSysLogServerList(std::string_view AList,
                                                    KVXSysLogProtocol AProtocol);

// Attaches one sink per new server of the list, at ALevel.
void AddSysloggersFromParameter(const TKVXPtr<IKVXLogDispatcher>& ADispatcher,
                                std::string_view ASysLogAddresses, KVXSysLogProtocol AProtocol,
                                TKVXLogLevel ALevel);
// The servers of machine policy "SOFTWARE\Policies\Varnel\Client" (values "SyslogUDPServer",
// "SyslogTCPServer", "SyslogTCPSSLServer"), at warning level.
void AddLoggerToDispatcherFromRegistry(const TKVXPtr<IKVXLogDispatcher>& ADispatcher);
// The three config.ini lists, then machine policy, on the dispatcher behind GlobalLogging.
void AddSyslogLoggers(std::string_view AUDPServers, std::string_view ATCPServers,
                      std::string_view ATLSServers, TKVXLogLevel ALevel);

// Waits for every sink that writes on its own thread (syslog, log file); false on time-out.
bool FlushAsyncLoggers(const TKVXPtr<IKVXLogDispatcher>& ADispatcher,
                       std::chrono::milliseconds ATimeout);

}  // namespace kvx
