#pragma once
// The log record and its line: the one log line format of the system. Any thread; a record is
// owned by one thread at a time (sinks that hand it on copy it).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/reports/KVXException.h"

namespace kvx {

enum class TKVXLogLevel : uint8_t {
  lvDebug = 0,
  lvInfo = 1,
  lvWarning = 2,
  lvError = 3,
  lvFatal = 4
};
using enum TKVXLogLevel;

// "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL".
std::string_view LogLevelLabel(TKVXLogLevel ALevel);

// Carries the message of a fatal record to the bug reporter.
KVX_DECLARE_EXCEPTION(ELogErr, EKVXException);

using TKVXLogTime = std::chrono::system_clock::time_point;

// The calling thread's id as the system shows it (the kernel's thread id).
uint32_t CurrentLogThreadId();

class TLogItem {
 public:
  TLogItem() = default;
  TLogItem(TKVXLogLevel AType, uint32_t AThreadID, TKVXLogTime ATimeStamp, std::string ATag,
           std::string AMessage, std::string AClass)
      : LogClass(std::move(AClass)),
        LogType(AType),
        LogMessage(std::move(AMessage)),
        LogTag(std::move(ATag)),
        TimeStamp(ATimeStamp),
        ThreadID(AThreadID) {}

  static TLogItem GetNewByCopy(const TLogItem& AItem) { return AItem; }

  // "<time> <label> <class> <message>", continuation lines indented under the message; without
  // colours every escape is removed, the message's own included.
  std::string ToString(bool AColors) const;

  std::string LogClass = "-";
  TKVXLogLevel LogType = lvInfo;
  std::string LogMessage;
  std::string LogTag;
  TKVXLogTime TimeStamp{};
  uint32_t ThreadID = 0;
};

// "YYYY-MM-DDThh:mm:ss.zzzZ" (UTC).
std::string FormatLogTime(TKVXLogTime ATime);

}  // namespace kvx
