#pragma once
// The rotating log file sink's interface and its default file name. Any thread.

#include <cstdint>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXLogFile : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C83D9E21-7F46-4B0A-A2D5-6E1B4F9C0A66}");
  virtual void SetLogFilePath(const std::string& APath) = 0;  // empty is ignored
  virtual std::string GetLogFilePath() = 0;
  virtual int32_t GetMaxLogSize() = 0;
  virtual void SetMaxLogSize(int32_t ABytes) = 0;
  virtual bool GetCompressAfterRotate() = 0;
  virtual void SetCompressAfterRotate(bool AFlag) = 0;
};

// <folder>/<program>[_YYYY-MM-DD_hh-nn-ss]_<pid>.log; AFolder empty: the reports folder.
std::string DefaultLogFileName(bool aUseTimeStamp, const std::string& AFolder = {});

}  // namespace kvx
