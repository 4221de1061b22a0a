#pragma once
// The reporter the client keeps (the variant used with a user interface).

#include "foundation/reports/KVXBugReportImpl.h"

namespace kvx {

class TKVXBugReportUI : public TKVXBugReport {
 public:
  using TKVXBugReport::TKVXBugReport;
};

}  // namespace kvx
