#pragma once
// The bug-report trigger: hands every fatal record to the utility bug-report hook. Any thread.

#include "foundation/logging/KVXFilterLog.h"

namespace kvx {

class TKVXBugReportLog : public TKVXFilterLog {
 public:
  // Fatal records only; the sink's own level is not consulted.
  void Log(const TLogItem& AItem) override;
};

}  // namespace kvx
