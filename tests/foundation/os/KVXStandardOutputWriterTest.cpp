/*
 * Tests the standard output writer against non-blocking pipes: a line end is written as CR LF only
 * when asked for, and a missing output descriptor is logged as an error.
 */
#include "foundation/os/KVXStandardOutputWriterImpl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "KVXThreadsTestUtils.h"

namespace kvx {
namespace {

// With O_NONBLOCK, read returns -1 on an empty pipe instead of blocking, so the loop ends once the
// written bytes are consumed.
std::string Drain(int fd) {
  std::string r;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof(buf))) > 0) r.append(buf, size_t(n));
  return r;
}

TEST(KVXStandardOutputWriter, WritesLinesWithCrLfToEachOutput) {
  int out[2], err[2];
  ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(err, O_NONBLOCK), 0);
  auto writer = NewStandardOutputWriter(out[1], err[1]);
  writer->Write("state connected", true);
  writer->Write("partial", false);
  writer->WriteError("oops", true);
  EXPECT_EQ(Drain(out[0]), "state connected\r\npartial");
  EXPECT_EQ(Drain(err[0]), "oops\r\n");
  for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
}

TEST(KVXStandardOutputWriter, MissingOutputIsReportedOnceAndIgnored) {
  testing::TLogCapture capture;
  // Output -1 with error 2: one write must leave exactly one error line that names both
  // descriptors.
  auto writer = NewStandardOutputWriter(-1, 2);
  writer->Write("nowhere", true);
  EXPECT_EQ(capture.Log->Lines(),
            std::vector<std::string>{"E Could not retrieve the outputs: output => -1, error => 2"});
}

}  // namespace
}  // namespace kvx
