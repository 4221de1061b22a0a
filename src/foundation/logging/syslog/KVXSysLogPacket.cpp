/*
 * Builds syslog message text: PriorityOf turns a level and message into the priority number, and
 * SyslogData lays the packet's fields out in one line, optionally replacing line breaks.
 */
#include "foundation/logging/syslog/KVXSysLogPacket.h"

namespace kvx {

// The level's value modulo 5 indexes the table. Example: value 1 gives 6, so priority 8 + 6 = 14;
// any message holding "Access Violation" gives 8 + 3 = 11.
int TLoggerProUDPSyslogPacket::PriorityOf(TKVXLogLevel ALevel, const std::string& AMessage) {
  static constexpr int severity[] = {7, 6, 5, 4, 0};
  const int s = AMessage.find("Access Violation") != std::string::npos
                    ? 3
                    : severity[static_cast<size_t>(ALevel) % 5];
  return 1 * 8 + s;
}

std::string TLoggerProUDPSyslogPacket::SyslogData() const {
  std::string msg;
  if (!UnixLineBreaks) {
    msg = MessageData;
  } else {
    msg.reserve(MessageData.size());
    // A CR directly before an LF is dropped, then the LF becomes "#10": "a\r\nb" becomes "a#10b".
    for (size_t i = 0; i < MessageData.size(); ++i) {
      if (MessageData[i] == '\r' && i + 1 < MessageData.size() && MessageData[i + 1] == '\n')
        continue;
      if (MessageData[i] == '\n')
        msg += "#10";
      else
        msg += MessageData[i];
    }
  }
  std::string s;
  s.reserve(96 + msg.size());
  s += '<';
  s += Priority;
  s += ">1 ";
  s += TimeStamp;
  s += ' ';
  s += HostName;
  s += ' ';
  s += Application;
  s += ' ';
  s += ProcessID;
  s += ' ';
  s += MessageID.empty() ? std::string("-") : MessageID;
  s += " - ";
  if (UTF8Mark) s += "\xEF\xBB\xBF";
  s += UserName;
  s += ' ';
  s += Version;
  s += ' ';
  s += ThreadID;
  s += ' ';
  s += msg;
  return s;
}

}  // namespace kvx
