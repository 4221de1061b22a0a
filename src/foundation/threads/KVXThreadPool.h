#pragma once
// Named task pools for blocking work. Any thread.

#include <functional>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXThreadPoolTask : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6F0B7C52-1E3A-4D8B-9C27-5A4E3D2B1C01}");
  virtual void Execute() = 0;
};

class IKVXThreadPool : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6F0B7C52-1E3A-4D8B-9C27-5A4E3D2B1C02}");
  // The pool holds ATask until its Execute has returned.
  virtual void QueueTask(const TKVXPtr<IKVXThreadPoolTask>& ATask) = 0;
};

class IKVXThreadPoolTerminator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6F0B7C52-1E3A-4D8B-9C27-5A4E3D2B1C03}");
  // Runs what was queued, then stops and joins every worker. A second call does nothing.
  virtual void Terminate() = 0;
};

// A task that runs a procedure.
class TKVXProcTask : public TKVXInterfacedObject, public virtual IKVXThreadPoolTask {
 public:
  explicit TKVXProcTask(std::function<void()> AProc) : FProc(std::move(AProc)) {}
  void Execute() override {
    if (FProc) FProc();
  }

 private:
  std::function<void()> FProc;
};

void QueueProc(const TKVXPtr<IKVXThreadPool>& APool, std::function<void()> AProc);

// A first-in-first-out pool of AThreadCount workers named after ADebugName ("%-13.12s%2d").
// QueueTask after Terminate drops the task with a debug line.
TKVXPtr<IKVXThreadPool> NewThreadPool(const std::string& ADebugName, int AThreadCount);

// The process's named pools. The resolver (the container, once bound) answers for a name;
// without one, each pool is made at first use with twice the processor count of threads.
using TKVXThreadPoolResolver = std::function<TKVXPtr<IKVXThreadPool>(const std::string& AName)>;
void SetThreadPoolResolver(TKVXThreadPoolResolver AResolver);  // empty restores the default

TKVXPtr<IKVXThreadPool> GetDefaultThreadPool();      // "Default"
TKVXPtr<IKVXThreadPool> GetWebserviceThreadPool();   // "Webservice"
TKVXPtr<IKVXThreadPool> GetAsyncFilterThreadPool();  // "AsyncFilter"

// Terminates "Default", "Webservice" and "AsyncFilter" in this order, then flushes standard
// output. With the default resolver, pools never used are not created for it.
void TerminateThreadPools();

}  // namespace kvx
