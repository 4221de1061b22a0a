#pragma once
// Samples the machine's processor usage once a second on the main thread and tells the CPU-aware
// listeners; above 98 % the processor counts as saturated. Main thread.

#include <cstdint>
#include <functional>
#include <mutex>

#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {

enum class TCPUState : uint8_t { cpuGood = 0, cpuBad = 1 };

struct TKVXCPUStatus {
  double CPUUsage = 0;  // percent of the whole machine
  TCPUState CPUState = TCPUState::cpuGood;
};

class IKVXCPUAware : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4D7E2A91-3B5C-4F6E-8A1D-9C0B2E4F6A12}");
  virtual void HandleCpuResults(const TKVXCPUStatus& ACPUStatus) = 0;
};

class IKVXCPUManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4D7E2A91-3B5C-4F6E-8A1D-9C0B2E4F6A13}");
  virtual void Add(const TKVXPtr<IKVXCPUAware>& AListener) = 0;  // ignored when present
  virtual void Delete(int AIndex) = 0;
  virtual void Clear() = 0;
  virtual TKVXCPUStatus GetStatus() = 0;
  virtual TCPUState GetState() = 0;
  virtual double GetUsage() = 0;
  virtual void Remove(const TKVXPtr<IKVXCPUAware>& AListener) = 0;
};

class TKVXCPUManager : public TKVXInterfacedObject, public virtual IKVXCPUManager {
 public:
  static constexpr uint32_t CIntervalMs = 1000;
  static constexpr double CBadUsage = 98;
  static constexpr uint32_t CTicksPerLogLine = 300;

  // The usage of the machine, in percent, sampled once per tick.
  using TSampler = std::function<double()>;
  // AScheduler: nullptr for the process's. ASampler: nullptr for SampleGlobalCPUUsage then
  // GetTotalCPUUsage. The timer runs from creation to destruction.
  explicit TKVXCPUManager(TKVXPtr<TSchedulerThread> AScheduler = nullptr,
                          TSampler ASampler = nullptr);
  ~TKVXCPUManager() override;

  void Add(const TKVXPtr<IKVXCPUAware>& AListener) override;
  void Delete(int AIndex) override;
  void Clear() override;
  TKVXCPUStatus GetStatus() override;
  TCPUState GetState() override;
  double GetUsage() override;
  void Remove(const TKVXPtr<IKVXCPUAware>& AListener) override;

 private:
  void Tick();

  const TSampler FSampler;
  const TKVXPtr<IKVXInterfaceList> ListOfCPUAware;
  std::mutex FStatusLock;
  TKVXCPUStatus FCpuStatus;
  uint32_t FCollectCount = 0;
  TKVXChronoTrigger::TChrono Timer;
};

}  // namespace kvx
