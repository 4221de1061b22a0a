#pragma once
// Hooks through which the WebSocket pack's HTTP client logs and times its downloads. Any thread.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class KVXIndyLogger : public virtual IKVXInterface {
 public:
  virtual void LogDebug(std::string_view Msg) = 0;
};

// Discards every line.
class TKVXIndyLogger : public TKVXInterfacedObject, public virtual KVXIndyLogger {
 public:
  void LogDebug(std::string_view) override {}
};

TKVXPtr<KVXIndyLogger> GlobalIndyLogger();
void SetGlobalIndyLogger(TKVXPtr<KVXIndyLogger> ALogger);  // nullptr restores the default

class KVXIdChronometer : public virtual IKVXInterface {
 public:
  virtual void Start() = 0;
  virtual int64_t Stop() = 0;  // whole milliseconds since Start, by the wall clock
};

class TKVXIdChronometer : public TKVXInterfacedObject, public virtual KVXIdChronometer {
 public:
  void Start() override { FStart = std::chrono::system_clock::now(); }
  int64_t Stop() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() -
                                                                 FStart)
        .count();
  }

 private:
  std::chrono::system_clock::time_point FStart = std::chrono::system_clock::now();
};

using TKVXIdChronometerFactory = TKVXPtr<KVXIdChronometer> (*)();
void SetIdChronometerFactory(TKVXIdChronometerFactory AFactory);
// The factory's chronometer when a factory is set, else a TKVXIdChronometer.
TKVXPtr<KVXIdChronometer> NewIdChronometer();

}  // namespace kvx
