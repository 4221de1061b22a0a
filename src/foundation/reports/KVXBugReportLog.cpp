/*
 * Turns each fatal log record into a bug report, handing its message to the utility hook as
 * ELogErr.
 */
#include "foundation/reports/KVXBugReportLog.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

void TKVXBugReportLog::Log(const TLogItem& AItem) {
  if (AItem.LogType != lvFatal) return;
  if (auto hook = GlobalUtilsBugReport()) hook->MailBugReport(ELogErr(AItem.LogMessage));
}

}  // namespace kvx
