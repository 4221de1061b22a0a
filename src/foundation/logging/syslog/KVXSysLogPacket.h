#pragma once
// One syslog message in the RFC 5424 layout. Plain value, any thread.

#include <string>

#include "foundation/logging/KVXLogItem.h"

namespace kvx {

class TLoggerProUDPSyslogPacket {
 public:
  // Severity by level: debug 7, info 6, warning 5, error 4, fatal 0; a message holding
  // "Access Violation" is 3 whatever its level. Facility 1 (user).
  static int PriorityOf(TKVXLogLevel ALevel, const std::string& AMessage);

  std::string Priority;  // the number inside "<>"
  std::string TimeStamp, HostName, UserName, Application, Version, ProcessID, ThreadID, MessageID;
  std::string MessageData;
  bool UnixLineBreaks = false;  // each line break becomes the text "#10"
  bool UTF8Mark = false;

  // "<pri>1 time host app pid msgid - [BOM]user version tid message".
  std::string SyslogData() const;
};

}  // namespace kvx
