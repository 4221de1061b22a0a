#include "foundation/reports/KVXBugReportUIImpl.h"
