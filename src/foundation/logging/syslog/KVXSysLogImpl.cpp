/*
 * Turns syslog server lists, given as parameters or as machine policy values, into syslog sinks on
 * the log dispatcher, and implements that sink. ParseSysLogServerList splits a comma list into
 * host and port entries. AddSysloggersFromParameter drops entries with a bad port, an empty host,
 * port 0 or a host and port already held by a sink, and builds one TKVXLogToSysLog for each
 * remaining entry. Each sink hands the records its filter passes to an asynchronous writer, whose
 * thread calls DoAsynchronousLog. UDP records go out at once; stream records go through a bounded
 * backlog, with doubling retry delays while the server cannot be reached.
 */
#include "foundation/logging/syslog/KVXSysLogImpl.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "foundation/logging/KVXAsyncLogImpl.h"
#include "foundation/logging/KVXLogging.h"
#include "foundation/logging/syslog/KVXSysLogPacket.h"
#include "foundation/logging/syslog/KVXSysLogTransport.h"
#include "foundation/os/KVXMachinePolicy.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXProgramVersion.h"

namespace kvx {
namespace {

// Machine policy key read by AddLoggerToDispatcherFromRegistry; when it is absent, no policy value
// is read.
constexpr const char* PolicyKey = "SOFTWARE\\Policies\\Varnel\\Client";

// Guards GOptions. The sink constructor's default argument reads it through DefaultSysLogOptions,
// so a sink made later sees new defaults, while a sink already made keeps its own copy.
std::mutex GOptionsLock;
TKVXSysLogOptions GOptions;

// The zeroed buffer and the size minus one keep a terminator even when the name is cut. A failure
// or an empty name gives "-", the syslog nil value.
std::string MachineName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "-";
  return buf;
}

// Gives the file name of the running executable from the /proc/self/exe link, or "-" when the link
// cannot be read.
std::string ExecutableName() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("-") : exe.filename().string();
}

// The cast to unsigned char keeps isspace defined for bytes above 127.
std::string_view TrimServerItem(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Strips one pair only, and only when both ends carry the quote. A lone quote character stays as
// it is, because its size is below 2.
std::string_view Unquote(std::string_view s, char q) {
  if (s.size() >= 2 && s.front() == q && s.back() == q) return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

// A value outside the three cases falls back to "UDP".
std::string_view SysLogProtocolName(KVXSysLogProtocol AProtocol) {
  switch (AProtocol) {
    case KVXSysLogProtocol::UDP:
      return "UDP";
    case KVXSysLogProtocol::TCP:
      return "TCP";
    case KVXSysLogProtocol::SSLOverTCP:
      return "TCP-SSL";
  }
  return "UDP";
}

// UDP gets 514; TCP and TLS both get 6514.
uint16_t SysLogDefaultPort(KVXSysLogProtocol AProtocol) {
  return AProtocol == KVXSysLogProtocol::UDP ? 514 : 6514;
}

TKVXSysLogOptions DefaultSysLogOptions() {
  std::lock_guard lock(GOptionsLock);
  return GOptions;
}

void SetDefaultSysLogOptions(const TKVXSysLogOptions& AOptions) {
  std::lock_guard lock(GOptionsLock);
  GOptions = AOptions;
}

// Example with TCP: "\"a:1, b\"" loses its outer quotes, giving items "a:1" (host a, port 1) and "
// b" (no colon, so it is trimmed to b and given port 6514). An empty list still yields one item
// with an empty host, which the caller skips.
std::vector<TKVXSysLogServer> ParseSysLogServerList(std::string_view AList,
                                                    KVXSysLogProtocol AProtocol) {
  // Double quotes are removed before single quotes, and whitespace is trimmed only after both.
  std::string_view list = TrimServerItem(Unquote(Unquote(AList, '"'), '\''));
  std::vector<TKVXSysLogServer> result;
  for (;;) {
    // When there is no comma, npos makes substr take the rest, and the loop ends after this item.
    const size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    TKVXSysLogServer s;
    s.Item = item;
    // In this branch, spaces before the port are skipped; a trailing space after the digits leaves
    // from_chars short of the end, so the port is marked bad.
    if (const size_t colon = item.find(':'); colon != std::string_view::npos) {
      s.Host = Unquote(item.substr(0, colon), '"');
      std::string_view port = item.substr(colon + 1);
      while (!port.empty() && port.front() == ' ') port.remove_prefix(1);
      unsigned value = 0;
      // from_chars accepts no sign and no empty text, so "-1", "" and "65536" all end up as
      // BadPort.
      const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      // A port beyond 16 bits is refused rather than wrapped to another port.
      if (ec != std::errc() || end != port.data() + port.size() || port.empty() || value > 65535)
        s.BadPort = true;
      else
        s.Port = uint16_t(value);
    } else {
      // Without a colon, the whole trimmed item is the host and the protocol's default port
      // applies.
      s.Host = Unquote(TrimServerItem(item), '"');
      s.Port = SysLogDefaultPort(AProtocol);
    }
    result.push_back(std::move(s));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return result;
}

void AddSysloggersFromParameter(const TKVXPtr<IKVXLogDispatcher>& ADispatcher,
                                std::string_view ASysLogAddresses, KVXSysLogProtocol AProtocol,
                                TKVXLogLevel ALevel) {
  // With no dispatcher, the list is not even parsed.
  if (!ADispatcher) return;
  auto log = GlobalUtilsLog();
  for (const auto& s : ParseSysLogServerList(ASysLogAddresses, AProtocol)) {
    if (s.BadPort) {
      log->LogWarning(nullptr, "Error while parsing syslog server: " + s.Item + ", skip it.");
      continue;
    }
    // Same format as GetAdressAndPort, host followed directly by port, so the comparison matches
    // the keys of existing sinks.
    const std::string key = fmt::format("{}{}", s.Host, s.Port);
    // The sinks are fetched again for each entry, so a sink added for an earlier entry of the same
    // list is seen, and a repeated entry is warned about instead of being added twice.
    const auto sinks = ADispatcher->GetAllLogers();
    const bool duplicate = std::any_of(sinks.rbegin(), sinks.rend(), [&](const auto& sink) {
      // Only sinks that support ILogToSysLog take part in the comparison.
      auto sys = Supports<ILogToSysLog>(sink);
      return sys && sys->GetAdressAndPort() == key;
    });
    if (duplicate) {
      log->LogWarning(nullptr, "SysLog server already in list " + key + ", don't add it.");
      continue;
    }
    // An empty host or port 0, for example "host:0" or an empty list, is skipped without a
    // warning, and only after the duplicate check.
    if (s.Host.empty() || s.Port == 0) continue;
    UtilsLogInfo(nullptr, "Add %s syslog server %s:%d", std::string(SysLogProtocolName(AProtocol)),
                 s.Host, int(s.Port));
    // The sink takes the default options in force at this moment.
    auto sink = MakeKVX<TKVXLogToSysLog>(s.Host, AProtocol, s.Port);
    sink->SetLogLevel(ALevel);
    ADispatcher->AddLogger(TKVXPtr<IKVXSpecificLogger>(sink));
  }
}

// Policy servers always get the warning level, whatever level the parameter-driven sinks were
// given.
void AddLoggerToDispatcherFromRegistry(const TKVXPtr<IKVXLogDispatcher>& ADispatcher) {
  if (!MachinePolicyKeyExists(PolicyKey)) return;
  static constexpr std::pair<const char*, KVXSysLogProtocol> values[] = {
      {"SyslogUDPServer", KVXSysLogProtocol::UDP},
      {"SyslogTCPServer", KVXSysLogProtocol::TCP},
      {"SyslogTCPSSLServer", KVXSysLogProtocol::SSLOverTCP}};
  for (const auto& [name, protocol] : values)
    if (auto v = ReadMachinePolicyValue(PolicyKey, name))
      AddSysloggersFromParameter(ADispatcher, *v, protocol, lvWarning);
}

// Policy values are read last, so a server that is also given as a parameter is reported as a
// duplicate and keeps the parameter's level.
void AddSyslogLoggers(std::string_view AUDPServers, std::string_view ATCPServers,
                      std::string_view ATLSServers, TKVXLogLevel ALevel) {
  auto dispatcher = Supports<IKVXLogDispatcher>(GlobalLogging());
  if (!dispatcher) return;
  AddSysloggersFromParameter(dispatcher, AUDPServers, KVXSysLogProtocol::UDP, ALevel);
  AddSysloggersFromParameter(dispatcher, ATCPServers, KVXSysLogProtocol::TCP, ALevel);
  AddSysloggersFromParameter(dispatcher, ATLSServers, KVXSysLogProtocol::SSLOverTCP, ALevel);
  AddLoggerToDispatcherFromRegistry(dispatcher);
}

// Every flushable sink shares one deadline: each gets what is left of it, and once the deadline
// has passed, later sinks get 0 ms. Placing all on the right of && still flushes every sink after
// one fails. Returns true when there is no dispatcher or nothing to flush.
bool FlushAsyncLoggers(const TKVXPtr<IKVXLogDispatcher>& ADispatcher,
                       std::chrono::milliseconds ATimeout) {
  if (!ADispatcher) return true;
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  bool all = true;
  for (const auto& sink : ADispatcher->GetAllLogers()) {
    if (auto f = Supports<IKVXLogFlush>(sink)) {
      const auto left = std::max(std::chrono::milliseconds(0),
                                 std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - std::chrono::steady_clock::now()));
      all = f->Flush(left) && all;
    }
  }
  return all;
}

// Blank host, application and version options are filled in here, before the transport copies the
// options.
TKVXLogToSysLog::TKVXLogToSysLog(const std::string& AIP, KVXSysLogProtocol AProtocol,
                                 uint16_t APort, const TKVXSysLogOptions& AOptions)
    : FAddress(AIP),
      FPort(APort),
      FProtocol(AProtocol),
      FOptions(AOptions),
      FRetryDelay(AOptions.RetryMin) {
  if (FOptions.HostName.empty()) FOptions.HostName = MachineName();
  if (FOptions.AppName.empty()) FOptions.AppName = ExecutableName();
  if (FOptions.Version.empty()) FOptions.Version = CurrentProtocolVersion().ToString(true);
  FTransport = std::make_unique<TKVXSysLogTransport>(FProtocol, FAddress, FPort, FOptions);
  // The writer gets the sink as its callback, so DoAsynchronousLog and SendStream run on the
  // writer's thread.
  FWriter = MakeKVX<TKVXAsyncLog>(TKVXPtr<IKVXAsyncCallback>(this));
  // The connection is made on the sink's thread: the start never waits for a server.
  if (FProtocol != KVXSysLogProtocol::UDP) FWriter->RequestRetry(std::chrono::milliseconds(0));
}

// The writer is finalized and released first, then the transport it uses from its thread.
TKVXLogToSysLog::~TKVXLogToSysLog() {
  FinalizeIntf(FWriter);
  FWriter = nullptr;
  FTransport.reset();
}

// The filter check runs on the calling thread; only records that pass are queued.
void TKVXLogToSysLog::Log(const TLogItem& AItem) {
  if (Passes(AItem)) FWriter->AddLog(AItem);
}

// Host and port with no separator, the duplicate key used by AddSysloggersFromParameter.
std::string TKVXLogToSysLog::GetAdressAndPort() { return fmt::format("{}{}", FAddress, FPort); }

bool TKVXLogToSysLog::Flush(std::chrono::milliseconds ATimeout) { return FWriter->Flush(ATimeout); }

// UserName and UTF8Mark keep their defaults, so the user field is empty and no byte order mark is
// written.
TLoggerProUDPSyslogPacket TKVXLogToSysLog::BuildPacket(const TLogItem& AItem) const {
  TLoggerProUDPSyslogPacket p;
  p.Priority =
      std::to_string(TLoggerProUDPSyslogPacket::PriorityOf(AItem.LogType, AItem.LogMessage));
  // The record's own time and thread: a record sent after an outage keeps when and where it
  // was logged.
  p.TimeStamp = FormatLogTime(AItem.TimeStamp);
  // ProcessID is this process, but ThreadID is the thread recorded in the item, not the sender's
  // thread.
  p.ThreadID = std::to_string(AItem.ThreadID);
  p.HostName = FOptions.HostName;
  p.Application = FOptions.AppName;
  p.Version = FOptions.Version;
  p.ProcessID = std::to_string(::getpid());
  p.MessageID = AItem.LogTag;
  p.MessageData = AItem.LogMessage;
  // On a stream one line is one message: a line break inside would split the record.
  p.UnixLineBreaks = FProtocol != KVXSysLogProtocol::UDP;
  return p;
}

// UDP keeps no backlog and does no retry; Connect only resolves the address, and each record
// becomes one datagram.
void TKVXLogToSysLog::DoAsynchronousLog(std::vector<TLogItem>& AList) {
  if (FProtocol != KVXSysLogProtocol::UDP) {
    SendStream(AList);
    return;
  }
  if (!FTransport->Connected()) FTransport->Connect();
  for (const auto& item : AList) FTransport->Send(BuildPacket(item).SyslogData());
}

// Records are moved out of AList into the backlog up to MaxBacklog, and the rest are counted.
// Example: MaxBacklog 1000, backlog 998, batch of 5: 2 are queued, 3 counted as dropped.
void TKVXLogToSysLog::SendStream(std::vector<TLogItem>& AList) {
  for (auto& item : AList) {
    if (FBacklog.size() < FOptions.MaxBacklog)
      FBacklog.push_back(std::move(item));
    else
      ++FDropped;
  }
  auto log = GlobalUtilsLog();
  // Connected also notices a stream the server has closed, so a lost connection comes back through
  // this path.
  if (!FTransport->Connected()) {
    const auto now = std::chrono::steady_clock::now();
    // Woken before the planned attempt: ask to be called again 1 ms after FNextAttempt, so the
    // next check passes.
    if (now < FNextAttempt) {
      FWriter->RequestRetry(
          std::chrono::duration_cast<std::chrono::milliseconds>(FNextAttempt - now) +
          std::chrono::milliseconds(1));
      return;
    }
    UtilsLogDebug(this, "TKVXLogToSysLog connecting to %s:%d", FAddress, int(FPort));
    // Example with RetryMin 1 s and RetryMax 60 s: the waits run 1, 2, 4, 8, 16, 32, 60, 60 s. The
    // delay is doubled after it is scheduled, so each wait uses the value from before the
    // doubling.
    try {
      FTransport->Connect();
    } catch (const std::exception& e) {
      ++FConnectFailures;
      const std::string text =
          fmt::sprintf("TKVXLogToSysLog connection failed to %s:%d - %s: %s", FAddress, int(FPort),
                       KVXClassName(typeid(e)), e.what());
      // one warning per outage, the retries at debug level
      if (!FOutage)
        log->LogWarning(this, text);
      else
        log->LogDebug(this, text);
      FOutage = true;
      FNextAttempt = std::chrono::steady_clock::now() + FRetryDelay;
      FWriter->RequestRetry(FRetryDelay);
      FRetryDelay = std::min(FRetryDelay * 2, FOptions.RetryMax);
      return;
    }
    UtilsLogInfo(this, "TKVXLogToSysLog connected to %s:%d", FAddress, int(FPort));
    // A successful connect resets the backoff.
    FRetryDelay = FOptions.RetryMin;
  }
  // Oldest first. A record is popped only after it is sent, so a failed record stays at the front
  // and is sent again after the reconnect. The newline ends each message on the stream.
  while (!FBacklog.empty()) {
    std::string data = BuildPacket(FBacklog.front()).SyslogData();
    data += '\n';
    try {
      FTransport->Send(data);
    } catch (const std::exception& e) {
      UtilsLogDebug(this, "TKVXLogToSysLog lost %s:%d - %s", FAddress, int(FPort),
                    std::string(e.what()));
      // Closing makes the next call see no connection and take the connect path. The delay is not
      // doubled here, and FNextAttempt is left unchanged.
      FTransport->Close();
      FOutage = true;
      FWriter->RequestRetry(FRetryDelay);
      return;
    }
    FBacklog.pop_front();
  }
  // The outage ends only when the whole backlog is out, and the count of dropped records is
  // reported once, then reset.
  FOutage = false;
  if (FDropped > 0) {
    const uint64_t dropped = std::exchange(FDropped, 0);
    UtilsLogWarning(this, "TKVXLogToSysLog dropped %d records while %s:%d was unreachable",
                    int64_t(dropped), FAddress, int(FPort));
  }
}

}  // namespace kvx
