#pragma once
// Standard-input command plumbing: a reader thread waits on the input with poll(), splits lines
// and hands each line to the main manager; the main thread interprets it. Start and Stop on
// the main thread.

#include <string>

#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/os/KVXCommandLine.h"

namespace kvx {

class IKVXInputReader : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A7C9E1B3-5D7F-4A1C-8E3A-6C8E0A2C4E01}");
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

class IKVXThreadControl : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A7C9E1B3-5D7F-4A1C-8E3A-6C8E0A2C4E02}");
  virtual void Start() = 0;
  virtual void TerminateAndWaitFor() = 0;
};

class IKVXInputReaderThreadFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A7C9E1B3-5D7F-4A1C-8E3A-6C8E0A2C4E03}");
  // AInputHandle: a file descriptor (-1 when unavailable).
  virtual TKVXPtr<IKVXThreadControl> CreateInputThreadControl(
      int AInputHandle, const TKVXPtr<IKVXAsyncCallReceiver>& AReceiver) = 0;
};

class IKVXLineReaderCallback : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A7C9E1B3-5D7F-4A1C-8E3A-6C8E0A2C4E04}");
  virtual void LineRead(const std::string& ALine) = 0;
};

// CR, LF and CR LF end a line; empty lines are never reported; an unterminated tail waits for
// the next input.
class IKVXLineReader : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A7C9E1B3-5D7F-4A1C-8E3A-6C8E0A2C4E05}");
  virtual void Init(const TKVXPtr<IKVXLineReaderCallback>& ACallback) = 0;
  virtual void ProcessRawInput(const std::string& AInput) = 0;
  virtual void Reset() = 0;
};

TKVXPtr<IKVXLineReader> NewLineReader();
TKVXPtr<IKVXInputReaderThreadFactory> NewInputReaderThreadFactory();
// AInputHandle: the descriptor to read (0 for the process's standard input).
TKVXPtr<IKVXInputReader> NewStandardInputReader(
    int AInputHandle, const TKVXPtr<IKVXCommandLineInterpreter>& ACmdLineInterpreter,
    const TKVXPtr<IKVXInputReaderThreadFactory>& AInputReaderThreadFactory);

}  // namespace kvx
