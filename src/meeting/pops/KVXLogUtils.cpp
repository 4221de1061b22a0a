/*
 * Formats displayed error texts with fmt's printf engine, and writes the log-only messages of the
 * client.
 */
#include "meeting/pops/KVXLogUtils.h"

#include <fmt/args.h>
#include <fmt/printf.h>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

std::string FormatDisplayedMessage(const std::string& AMessage,
                                   const std::vector<std::string>& AArgs) {
  fmt::dynamic_format_arg_store<fmt::printf_context> store;
  // Every argument is passed as a string, in the order given.
  for (const std::string& arg : AArgs) store.push_back(arg);
  try {
    return fmt::vsprintf(fmt::string_view(AMessage), store);
  } catch (const fmt::format_error&) {
    return AMessage;
  }
}

bool TKVXLogHTTPRequestExceptionDisplayer::Display(const std::string& AMessage,
                                                   const std::vector<std::string>& AArgs) {
  GlobalUtilsLog()->LogWarning(this, FormatDisplayedMessage(AMessage, AArgs));
  // Answers true for any text, once it has been logged.
  return true;
}

void LogMeetingActivity(bool AEnabled, TKVXLogSelf ASender, const std::string& AActor,
                        const std::string& AActivity, const std::string& AValue) {
  if (!AEnabled) return;
  // Fields are written as given, without escaping; e.g. actor "A", activity "join", value "1"
  // gives "LogMeetingActivity;A;join;1;".
  GlobalUtilsLog()->LogInfo(
      ASender, fmt::sprintf("%s;%s;%s;%s;", "LogMeetingActivity", AActor, AActivity, AValue));
}

}  // namespace kvx
