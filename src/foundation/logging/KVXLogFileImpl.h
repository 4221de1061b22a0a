#pragma once
// The rotating log file sink: records are written on the sink's own thread, the file rotates at
// MaxLogSize into numbered ZIP archives (or plain files). Any thread.

#include <mutex>

#include "foundation/logging/KVXAsyncLog.h"
#include "foundation/logging/KVXFilterLog.h"
#include "foundation/logging/KVXLogFile.h"
#include "foundation/logging/KVXLoggingToFile.h"

namespace kvx {

class TKVXLogFile : public TKVXFilterLog,
                    public virtual IKVXLogFile,
                    public virtual IKVXAsyncCallback,
                    public virtual IKVXLogFlush {
 public:
  TKVXLogFile() : TKVXLogFile(true) {}
  explicit TKVXLogFile(bool aUseTimeStamp, const std::string& AFolder = {});
  ~TKVXLogFile() override;

  void Log(const TLogItem& AItem) override;

  void SetLogFilePath(const std::string& APath) override;
  std::string GetLogFilePath() override;
  int32_t GetMaxLogSize() override { return FMaxLogSize.load(); }
  void SetMaxLogSize(int32_t ABytes) override { FMaxLogSize.store(ABytes); }
  bool GetCompressAfterRotate() override { return FCompress.load(); }
  void SetCompressAfterRotate(bool AFlag) override { FCompress.store(AFlag); }

  void DoAsynchronousLog(std::vector<TLogItem>& AList) override;

  // Waits until every queued record is in the file.
  bool Flush(std::chrono::milliseconds ATimeout) override;

  // <name without extension>.<k>.log.zip, or .log without compression.
  std::string RotatedFileName(int k);

 private:
  void RotateIfNeeded();

  TIdLogFileEx FFile;
  std::mutex FFileLock;
  std::atomic<int32_t> FMaxLogSize{50000000};
  TKVXPtr<IKVXAsyncLog> FWriter;
  std::atomic<bool> FCompress{true};
};

}  // namespace kvx
