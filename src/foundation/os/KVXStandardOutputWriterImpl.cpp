/*
 * Writes text, optionally ending in CR LF, to a standard output or error descriptor taken at
 * construction. A descriptor of -1 is logged once at construction and then silently skipped.
 */
#include "foundation/os/KVXStandardOutputWriterImpl.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXStandardOutputWriter::TKVXStandardOutputWriter(int AStandardOutput, int AErrorOutput)
    : FStandardOutput(AStandardOutput), FErrorOutput(AErrorOutput) {
  if (FStandardOutput == -1 || FErrorOutput == -1)
    UtilsLogError(this, "Could not retrieve the outputs: output => %d, error => %d",
                  FStandardOutput, FErrorOutput);
}

void TKVXStandardOutputWriter::Write(const std::string& AValue, bool ANewLine) {
  WriteTo(FStandardOutput, AValue, ANewLine);
}

void TKVXStandardOutputWriter::WriteError(const std::string& AValue, bool ANewLine) {
  WriteTo(FErrorOutput, AValue, ANewLine);
}

void TKVXStandardOutputWriter::WriteTo(int AHandle, const std::string& AValue, bool ANewLine) {
  if (AHandle == -1) return;
  const std::string data = ANewLine ? AValue + "\r\n" : AValue;
  // The lock is held for the whole line, including the retries after a short write.
  std::lock_guard lock(FLock);
  // A short write goes on with the rest: a cut line would break the parent's reading.
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(AHandle, data.data() + done, data.size() - done);
    // An interrupted write is retried. For example, a 10-byte line where write returns 6 is
    // completed with a second write of the remaining 4 bytes.
    if (n < 0 && errno == EINTR) continue;
    // A zero return or any other error logs the bytes written so far and drops the rest of the
    // line.
    if (n <= 0) {
      UtilsLogError(this, "Write on %d failed after %d of %d bytes: Code=%d %s", AHandle, int(done),
                    int(data.size()), errno, std::strerror(errno));
      return;
    }
    done += size_t(n);
  }
}

TKVXPtr<IKVXOutputWriter> NewStandardOutputWriter(int AStandardOutput, int AErrorOutput) {
  return MakeKVX<TKVXStandardOutputWriter>(AStandardOutput, AErrorOutput);
}

}  // namespace kvx
