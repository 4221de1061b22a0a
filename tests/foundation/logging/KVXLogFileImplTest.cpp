/*
 * Exercises the file log sink end to end in a temporary directory: records go in through Log,
 * Flush waits up to a timeout for them to reach disk, and the file is then read back and compared
 * with lines built from the same TLogItem formatting plus CRLF. The tests cover the default file
 * name, level filtering and the continuation indent, appending across batches, size-limited
 * rotation into numbered ZIP archives or plain files, and recovery after a batch that could not be
 * written. ReadZip unpacks a rotated archive with minizip so its single entry can be checked.
 */
#include "foundation/logging/KVXLogFileImpl.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <unzip.h>

#include <filesystem>

#include "KVXTestTempDir.h"

namespace kvx {
namespace {

using namespace std::chrono_literals;
using test::ReadAll;
using test::TTempDir;

// The single entry of a ZIP archive: its name and content.
std::pair<std::string, std::string> ReadZip(const std::string& AArchive) {
  // Returns an empty pair when the archive cannot be opened, so the caller's comparisons fail
  // instead of crashing; the EXPECTs also require deflate compression and exactly one entry, since
  // moving to the next entry must report the end of the list.
  unzFile uf = unzOpen64(AArchive.c_str());
  if (!uf) return {};
  std::pair<std::string, std::string> r;
  EXPECT_EQ(unzGoToFirstFile(uf), UNZ_OK);
  char name[512];
  unz_file_info64 info{};
  unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
  r.first = name;
  EXPECT_EQ(info.compression_method, Z_DEFLATED);
  EXPECT_EQ(unzOpenCurrentFile(uf), UNZ_OK);
  char buf[4096];
  int n;
  while ((n = unzReadCurrentFile(uf, buf, sizeof buf)) > 0) r.second.append(buf, size_t(n));
  unzCloseCurrentFile(uf);
  EXPECT_EQ(unzGoToNextFile(uf), UNZ_END_OF_LIST_OF_FILE);
  unzClose(uf);
  return r;
}

// Every test record shares level, thread 7, default time and class "TW" and differs only in the
// number, so Line(i) has the same length for every one-digit i, which the rotation limit relies
// on.
TLogItem LogFileItem(int i) {
  return TLogItem(lvInfo, 7, {}, {}, "record " + std::to_string(i), "TW");
}
// CRLF is what the file sink appends after each record's plain text.
std::string Line(int i) { return LogFileItem(i).ToString(false) + "\r\n"; }

TEST(TKVXLogFile, DefaultNameAndPlainLines) {
  TTempDir dir;
  // The default name is built from the running executable's stem and the process ID.
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").stem().string();
  EXPECT_EQ(DefaultLogFileName(false, dir.Path.string()),
            dir / (exe + "_" + std::to_string(::getpid()) + ".log"));
  const std::string stamped =
      std::filesystem::path(DefaultLogFileName(true, dir.Path.string())).filename();
  // The stamped name is the plain name plus a 19-character time stamp and one more separator: exe
  // length, 1, 19, 1, the PID digits and the 4 characters of ".log".
  EXPECT_EQ(stamped.size(), exe.size() + 1 + 19 + 1 + std::to_string(::getpid()).size() + 4);

  auto sink = MakeKVX<TKVXLogFile>(false, dir.Path.string());
  sink->SetLogFilePath("");  // ignored
  // Debug is below the sink's default level, so "below" never reaches the file.
  sink->Log(TLogItem(lvDebug, 7, {}, {}, "below", "TW"));
  sink->Log(LogFileItem(1));
  sink->Log(TLogItem(lvError, 7, {}, {}, "two\r\nlines", "TW"));
  ASSERT_TRUE(sink->Flush(5s));
  // A default time stamp prints as the epoch; the 34-space indent is 24 for the time, 1, 5 for the
  // label, 1, 2 for "TW" and 1, which puts the continuation under the message.
  EXPECT_EQ(ReadAll(sink->GetLogFilePath()), Line(1) + "1970-01-01T00:00:00.000Z ERROR TW two\r\n" +
                                                 std::string(34, ' ') + "lines\r\n");
  // the next batch appends
  sink->Log(LogFileItem(2));
  ASSERT_TRUE(sink->Flush(5s));
  // Only the tail is compared, so this holds only if the second flush appended Line(2) after the
  // first batch instead of truncating the file.
  EXPECT_EQ(ReadAll(sink->GetLogFilePath())
                .substr(ReadAll(sink->GetLogFilePath()).size() - Line(2).size()),
            Line(2));
}

TEST(TKVXLogFile, RotatesIntoZipArchivesAtTheSizeLimit) {
  TTempDir dir;
  auto sink = MakeKVX<TKVXLogFile>(false, dir.Path.string());
  // Rotated names put the index between the stem and the extension and add ".zip".
  sink->SetLogFilePath(dir / "client_1234.log");
  EXPECT_EQ(sink->RotatedFileName(1), dir / "client_1234.1.log.zip");
  // Archives 1 and 2 already exist with made-up content, to show how rotation shifts older
  // archives.
  test::WriteAll(dir / "client_1234.1.log.zip", "one");
  test::WriteAll(dir / "client_1234.2.log.zip", "two");
  // The limit is exactly three lines, so the file reaches it after record 3 and rotates, leaving
  // record 4 alone in the live file.
  sink->SetMaxLogSize(int32_t(Line(1).size() * 3));
  for (int i = 1; i <= 4; ++i) sink->Log(LogFileItem(i));
  ASSERT_TRUE(sink->Flush(5s));
  // Each older archive moved up one index with its content untouched, and the new archive takes
  // index 1.
  EXPECT_EQ(ReadAll(dir / "client_1234.3.log.zip"), "two");
  EXPECT_EQ(ReadAll(dir / "client_1234.2.log.zip"), "one");
  const auto [name, text] = ReadZip(dir / "client_1234.1.log.zip");
  // The entry inside the archive keeps the live file's name, not the archive's.
  EXPECT_EQ(name, "client_1234.log");
  EXPECT_EQ(text, Line(1) + Line(2) + Line(3));
  EXPECT_EQ(ReadAll(dir / "client_1234.log"), Line(4));
}

TEST(TKVXLogFile, RotatesIntoPlainFilesWithoutCompression) {
  TTempDir dir;
  auto sink = MakeKVX<TKVXLogFile>(false, dir.Path.string());
  sink->SetLogFilePath(dir / "c.log");
  sink->SetCompressAfterRotate(false);
  // Every record exceeds a 1-byte limit, so the file rotates after each one.
  sink->SetMaxLogSize(1);
  sink->Log(LogFileItem(1));
  sink->Log(LogFileItem(2));
  ASSERT_TRUE(sink->Flush(5s));
  // Record 1 went to c.1.log first and was pushed to c.2.log by the second rotation, which also
  // left the live file empty.
  EXPECT_EQ(ReadAll(dir / "c.2.log"), Line(1));
  EXPECT_EQ(ReadAll(dir / "c.1.log"), Line(2));
  EXPECT_EQ(ReadAll(dir / "c.log"), "");
}

TEST(TKVXLogFile, UnopenableFileLosesTheBatchAndRecovers) {
  TTempDir dir;
  auto sink = MakeKVX<TKVXLogFile>(false, dir.Path.string());
  // The parent directory does not exist, so opening the file fails.
  sink->SetLogFilePath(dir / "missing/x.log");
  sink->Log(LogFileItem(1));
  // Flush still succeeds: the failed batch is dropped rather than kept for a retry.
  ASSERT_TRUE(sink->Flush(5s));
  std::filesystem::create_directory(dir / "missing");
  sink->Log(LogFileItem(2));
  ASSERT_TRUE(sink->Flush(5s));
  // Once the directory exists the next batch opens the file, and record 1 is gone for good.
  EXPECT_EQ(ReadAll(dir / "missing/x.log"), Line(2));
}

}  // namespace
}  // namespace kvx
