/*
 * Translates the QUIC library's numeric log levels to names and back, and reads the threshold
 * level from a property bag. It writes each library log line that reaches the threshold to the
 * debug log.
 */
#include "comm/network/quic/KVXQuicCommon.h"

#include <array>

#include "comm/network/KVXNetworkClient.h"
#include "foundation/containers/KVXProperties.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {

namespace {

// Indexed by level, in the order of TLogLevel.
constexpr std::array<const char*, 6> CLevelNames = {"Trace",   "Debug", "Info",
                                                    "Warning", "Error", "Quiche"};

// Blanks and control characters off both ends.
std::string_view TrimText(std::string_view AText) {
  while (!AText.empty() && uint8_t(AText.front()) <= ' ') AText.remove_prefix(1);
  while (!AText.empty() && uint8_t(AText.back()) <= ' ') AText.remove_suffix(1);
  return AText;
}

}  // namespace

std::string LogLevelName(int32_t ALevel) {
  // For example, 3 gives "Warning", while 7 and -1 give "7" and "-1".
  if (ALevel >= 0 && size_t(ALevel) < CLevelNames.size()) return CLevelNames[size_t(ALevel)];
  return std::to_string(ALevel);
}

TLogLevel LogLevelFromName(std::string_view AName) {
  for (size_t i = 0; i < CLevelNames.size(); ++i)
    if (SameTextAscii(AName, CLevelNames[i])) return TLogLevel(i);
  return TLogLevel::Error;
}

TLogLevel QuicLogThreshold(const TKVXPtr<IKVXProperties>& AParams) {
  if (!AParams) return TLogLevel::Error;
  try {
    // A missing parameter yields empty text, which matches no name and so gives Error.
    return LogLevelFromName(
        VariantToText(AParams->GetOptionalParam("quicloglevel", std::string())));
  } catch (const EKVXException&) {
    return TLogLevel::Error;  // a value that is no text
  }
}

void LogQuicLine(TLogLevel AThreshold, int32_t ALevel, const char* AMessage) {
  // With the default Error threshold, Warning (3) lines are dropped, while Error (4) and Quiche
  // (5) lines are written.
  if (ALevel < int32_t(AThreshold)) return;
  UtilsLogDebug(nullptr, "[QUIC: %-7s] %s", LogLevelName(ALevel),
                std::string(TrimText(AMessage ? AMessage : "")));
}

void QuicLogCallback(int32_t ALevel, const char* AMessage) {
  // Initialised once, at the first call, and reused by every later call.
  static const TLogLevel threshold = QuicLogThreshold(CommandLineToProperties());
  LogQuicLine(threshold, ALevel, AMessage);
}

}  // namespace kvx
