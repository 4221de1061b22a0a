#pragma once
// Log-only helpers of the client: a request error displayer that writes to the log, and the
// machine-readable meeting activity line. Any thread.

#include <string>

#include "foundation/logging/KVXLogSelf.h"
#include "meeting/pops/KVXDisplayer.h"

namespace kvx {

// Logs the formatted text as a warning and answers true (handled).
class TKVXLogHTTPRequestExceptionDisplayer : public TKVXInterfacedObject,
                                             public virtual IKVXDisplayer {
 public:
  bool Display(const std::string& AMessage, const std::vector<std::string>& AArgs) override;
};

// "LogMeetingActivity;<actor>;<activity>;<value>;" at info level under ASender, when AEnabled.
void LogMeetingActivity(bool AEnabled, TKVXLogSelf ASender, const std::string& AActor,
                        const std::string& AActivity, const std::string& AValue);

// AMessage with its printf-style placeholders filled from AArgs; the text unchanged when they do
// not match (too few arguments, an unknown conversion).
std::string FormatDisplayedMessage(const std::string& AMessage,
                                   const std::vector<std::string>& AArgs);

}  // namespace kvx
