/*
 * Writes bug reports to one file named at construction. SendBugReport applies the repeat filter
 * and writes a date header, either replacing the file or adding to it in append mode. It then
 * writes the exception text and the log section, and echoes the text to the debug log.
 * MailSystemInfo instead rewrites the file, with a fresh date line before its previous lines and
 * the logs.
 */
#include "foundation/reports/KVXBugReportImpl.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/logging/KVXLogItem.h"
#include "foundation/logging/KVXLogSelf.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace fs = std::filesystem;
namespace {

std::string LocalTime(const char* AFormat) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  // strftime returns 0 when the text does not fit the 64 bytes, which gives an empty string.
  return std::string(buf, std::strftime(buf, sizeof buf, AFormat, &tm));
}

void WriteFile(const std::string& AFile, std::string_view AText, bool AAppend) {
  std::ofstream out(AFile, std::ios::binary | (AAppend ? std::ios::app : std::ios::trunc));
  // An open failure and a failed write both raise EKVXException naming the file.
  if (!out) throw EKVXException::CreateFmt("Cannot write bug report %s", AFile);
  out.write(AText.data(), std::streamsize(AText.size()));
  if (!out) throw EKVXException::CreateFmt("Cannot write bug report %s", AFile);
}

}  // namespace

std::string BugReportDateTimeLine() { return "date/time: " + LocalTime("%Y-%m-%d %H:%M:%S"); }

TKVXBugReport::TKVXBugReport(const std::string& AFolder) {
  const std::string folder = AFolder.empty() ? BugReportsFolder() : AFolder;
  FBugReportFileName =
      (fs::path(folder) / (LocalTime("%Y-%m-%d_%H-%M-%S") + "_VarnelBugReport.txt")).string();
  std::error_code ec;
  // Any older file of that name is removed now; a failure to remove it is ignored.
  fs::remove(FBugReportFileName, ec);
}

void TKVXBugReport::MailBugReport(const std::exception* AExceptObject) {
  UtilsLogDebug(this, "TKVXBugReport: MailBugReport");
  std::string text;
  if (AExceptObject) {
    // ELogErr carries a fatal log message and is written without a class name; other exceptions
    // get "ClassName: " before the text, and nullptr sends an empty text.
    if (!dynamic_cast<const ELogErr*>(AExceptObject))
      text = KVXClassName(typeid(*AExceptObject)) + ": ";
    text += AExceptObject->what();
  }
  SendBugReport(text);
}

void TKVXBugReport::WriteReportHeader(const std::string& AHeader) {
  std::error_code ec;
  fs::create_directories(fs::path(FBugReportFileName).parent_path(), ec);
  // Append mode separates reports with three newlines and a line of 60 '='; otherwise the file is
  // truncated to this report.
  if (FBugReportAppend)
    WriteFile(FBugReportFileName, "\n\n\n" + std::string(60, '=') + "\n" + AHeader, true);
  else
    WriteFile(FBugReportFileName, AHeader, false);
}

void TKVXBugReport::SendBugReport(std::string_view AText) {
  UtilsLogDebug(this, "TKVXBugReport.SendBugReport");
  // A skipped repeat writes nothing at all.
  if (AbortBugReport(AText)) return;
  WriteReportHeader(BugReportDateTimeLine() + "\n");
  std::string body;
  if (!AText.empty()) body += "\n\nException:\n" + std::string(AText);
  body += "\n\n" + GetLogReports();
  UtilsLogInfo(this, "Send bug report (from file: %s)", FBugReportFileName);
  WriteFile(FBugReportFileName, body, true);
  LogReportLines(AText);
}

void TKVXBugReport::LogReportLines(std::string_view AText) {
  size_t start = 0;
  while (start <= AText.size()) {
    // CR and LF each end a piece, so "a\r\nb" yields "a", then an empty piece that is not logged,
    // then "b".
    const size_t end = AText.find_first_of("\r\n", start);
    const std::string_view piece =
        AText.substr(start, end == std::string_view::npos ? end : end - start);
    if (!piece.empty()) UtilsLogDebug(this, "--- %s", piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string TKVXBugReport::MailSystemInfo() {
  std::vector<std::string> lines{BugReportDateTimeLine() + "\n"};
  if (std::ifstream in(FBugReportFileName, std::ios::binary); in) {
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string old = ss.str();
    // a line ends at CR LF, CR or LF
    size_t start = 0;
    while (start < old.size()) {
      size_t end = old.find_first_of("\r\n", start);
      if (end == std::string::npos) end = old.size();
      lines.push_back(old.substr(start, end - start));
      // CR LF counts as one break: "x\r\ny\n" gives "x" and "y".
      if (end < old.size() && old[end] == '\r' && end + 1 < old.size() && old[end + 1] == '\n')
        ++end;
      start = end + 1;
    }
  }
  lines.push_back("\n\n" + GetLogReports());
  UtilsLogInfo(this, "Writing system info to file: %s", FBugReportFileName);
  std::error_code ec;
  fs::create_directories(fs::path(FBugReportFileName).parent_path(), ec);
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  WriteFile(FBugReportFileName, text, false);
  return FBugReportFileName;
}

}  // namespace kvx
