#pragma once
// The reader, its thread and the line splitter. Threads: see KVXStandardInputReader.h; the line
// reader's lock guards its buffer and callback.

#include <mutex>

#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/os/KVXStandardInputReader.h"
#include "foundation/threads/KVXThreadObjects.h"

namespace kvx {

class TKVXLineReader : public TFinalizableInterfacedObject, public virtual IKVXLineReader {
 public:
  ~TKVXLineReader() override;
  void Init(const TKVXPtr<IKVXLineReaderCallback>& ACallback) override;
  void ProcessRawInput(const std::string& AInput) override;
  void Reset() override;
  void Finalize() override;

 private:
  std::recursive_mutex FLock;
  TKVXPtr<IKVXLineReaderCallback> FCallback;
  std::string FBuffer;
};

// Hands each line to the receiver through the main manager as (true, line).
class TKVXLineReaderCallbackToAsyncCallReceiverAdapter : public TKVXInterfacedObject,
                                                         public virtual IKVXLineReaderCallback {
 public:
  explicit TKVXLineReaderCallbackToAsyncCallReceiverAdapter(
      TKVXPtr<IKVXAsyncCallReceiver> AReceiver)
      : FAsyncCallReciever(std::move(AReceiver)) {}
  void LineRead(const std::string& ALine) override;

 private:
  const TKVXPtr<IKVXAsyncCallReceiver> FAsyncCallReciever;
};

// Waits on the input and on a wake pipe, so data and termination are noticed at once. End of
// input, an invalid descriptor or a read error end the thread and send (false, message).
class TKVXInputReaderThread : public TKVXThreadBase {
 public:
  TKVXInputReaderThread(int AInputHandle, TKVXPtr<IKVXLineReader> ALineReader,
                        TKVXPtr<IKVXAsyncCallReceiver> AReceiver);
  ~TKVXInputReaderThread() override;
  void Terminate() override;

 protected:
  void ExecuteStep() override;
  void NotifyThreadException(const std::exception& AException) override;

 private:
  const int FInputHandle;
  const TKVXPtr<IKVXAsyncCallReceiver> FAsyncCallReciever;
  const TKVXPtr<IKVXLineReader> FLineReader;
  int FWake[2] = {-1, -1};
};

class TKVXThreadControl : public TKVXInterfacedObject, public virtual IKVXThreadControl {
 public:
  explicit TKVXThreadControl(TIdThreadPtr<TKVXThreadBase> AThread);
  ~TKVXThreadControl() override;
  void Start() override;
  void TerminateAndWaitFor() override;

 private:
  std::mutex FLock;
  TIdThreadPtr<TKVXThreadBase> FThread;
};

class TKVXInputReaderThreadFactory : public TKVXInterfacedObject,
                                     public virtual IKVXInputReaderThreadFactory {
 public:
  TKVXPtr<IKVXThreadControl> CreateInputThreadControl(
      int AInputHandle, const TKVXPtr<IKVXAsyncCallReceiver>& AReceiver) override;
};

class TKVXStandardInputReader : public TKVXInterfacedObject,
                                public virtual IKVXAsyncCallReceiver,
                                public virtual IKVXInputReader {
 public:
  TKVXStandardInputReader(int AInputHandle, TKVXPtr<IKVXCommandLineInterpreter> ACmdLineInterpreter,
                          TKVXPtr<IKVXInputReaderThreadFactory> AInputReaderThreadFactory);
  ~TKVXStandardInputReader() override;
  void Start() override;
  void Stop() override;
  void ReceiveAsyncCall(const TVariantArray& AParams) override;
  bool IsRunning() const { return bool(FReadThreadControl); }

 private:
  const int FInputHandle;
  const TKVXPtr<IKVXInputReaderThreadFactory> FInputReaderThreadFactory;
  TKVXPtr<IKVXThreadControl> FReadThreadControl;
  const TKVXPtr<IKVXCommandLineInterpreter> FCmdLineInterpreter;
};

// The path of the running program.
std::string ProgramPath();

}  // namespace kvx
