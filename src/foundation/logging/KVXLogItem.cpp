/*
 * Turns log records into the one line format: UTC time, a five-character level label, the class,
 * and the message with continuation lines indented under it. ToString counts the class width in
 * code points, with escapes stripped, to compute that indent. Coloured labels come from a table
 * built once. Also provides the label lookup, the UTC time text and a per-thread cached kernel
 * thread id.
 */
#include "foundation/logging/KVXLogItem.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include <fmt/format.h>

#include "foundation/logging/KVXAnsiEscapes.h"

namespace kvx {
namespace {

// The index equals the level's numeric value; every label is five characters, so the columns line
// up.
constexpr std::string_view LevelLabels[] = {"DEBUG", "INFO ", "WARN ", "ERROR", "FATAL"};

// The coloured labels never change: build them once.
const std::string& ColouredLabel(TKVXLogLevel ALevel) {
  static const std::string labels[] = {
      +TAnsiEscapes(LevelLabels[0]).BG(236).FG(15).BOLD(),
      +TAnsiEscapes(LevelLabels[1]).BG(236).FG(15).BOLD(),
      +TAnsiEscapes(LevelLabels[2]).BG(214).FG(236).BOLD(),
      +TAnsiEscapes(LevelLabels[3]).BG(9).FG(15).BOLD().BLINK(),
      +TAnsiEscapes(LevelLabels[4]).BG(9).FG(15).BOLD().BLINK(),
  };
  // The modulo keeps an out-of-range level inside the table, e.g. 7 maps to "WARN ".
  return labels[static_cast<size_t>(ALevel) % 5];
}

size_t CodePointCount(std::string_view s) {
  size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes, so a two-byte "é" counts as one.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Each line break (CR LF, or a lone LF from our own code) is followed by the indent.
void AppendIndented(std::string& out, std::string_view msg, size_t indent) {
  size_t start = 0;
  for (size_t i = 0; i < msg.size(); ++i) {
    if (msg[i] == '\n') {
      // The break itself is kept and the indent follows it, e.g. "a\r\nb" with indent 4 becomes
      // "a\r\n    b".
      out.append(msg.substr(start, i + 1 - start));
      out.append(indent, ' ');
      start = i + 1;
    }
  }
  out.append(msg.substr(start));
}

}  // namespace

std::string_view LogLevelLabel(TKVXLogLevel ALevel) {
  return LevelLabels[static_cast<size_t>(ALevel) % 5];
}

uint32_t CurrentLogThreadId() {
  // Cached per thread, so the system call runs once per thread.
  thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

std::string FormatLogTime(TKVXLogTime ATime) {
  using namespace std::chrono;
  const auto ms = time_point_cast<milliseconds>(ATime);
  auto secs = time_point_cast<seconds>(ms);
  // The cast truncates toward zero, so before the epoch the seconds move down one to keep the
  // milliseconds in 0..999. For example, -250 ms gives seconds -1 and millis 750.
  if (secs > ms) secs -= seconds(1);
  const int millis = static_cast<int>((ms - secs).count());
  const std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  const int n =
      std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", tm.tm_year + 1900,
                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  // A failed snprintf yields an empty string.
  return std::string(buf, n > 0 ? size_t(n) : 0);
}

std::string TLogItem::ToString(bool AColors) const {
  const std::string time = FormatLogTime(TimeStamp);
  const bool escapesInText =
      LogClass.find('\x1B') != std::string::npos || LogMessage.find('\x1B') != std::string::npos;
  const size_t classWidth =
      CodePointCount(escapesInText ? RemoveAnsiEscapes(LogClass) : std::string_view(LogClass));
  // Example: the 24-character time plus class "TKVXFoo" gives 24+1+5+1+7+1 = 39 spaces.
  const size_t indent = time.size() + 1 + 5 + 1 + classWidth + 1;

  std::string line;
  line.reserve(indent + 16 + LogMessage.size() * 2);
  line += time;
  line += ' ';
  // The coloured label is also used when the text already holds escapes; without colours the whole
  // line is stripped at the end.
  if (AColors || escapesInText)
    line += ColouredLabel(LogType);
  else
    line += LogLevelLabel(LogType);
  line += ' ';
  line += LogClass;
  line += ' ';
  AppendIndented(line, LogMessage, indent);
  if (!AColors && escapesInText) return RemoveAnsiEscapes(line);
  return line;
}

}  // namespace kvx
