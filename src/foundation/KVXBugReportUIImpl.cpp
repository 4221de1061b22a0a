#include "foundation/KVXBugReportUIImpl.h"
