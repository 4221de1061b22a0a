/*
 * Samples processor usage on a repeating main-thread timer, stores the latest status under
 * FStatusLock for the getters, and passes it to every registered listener. The sampler can be
 * injected; by default it samples the machine and reads the total.
 */
#include "comm/qos/KVXCPUManager.h"

#include "comm/qos/KVXCPUUsage.h"
#include "comm/qos/KVXListSnapshot.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

double SampleMachineUsage() {
  SampleGlobalCPUUsage();
  return GetTotalCPUUsage();
}

}  // namespace

TKVXCPUManager::TKVXCPUManager(TKVXPtr<TSchedulerThread> AScheduler, TSampler ASampler)
    : FSampler(ASampler ? std::move(ASampler) : TSampler(SampleMachineUsage)),
      ListOfCPUAware(NewInterfaceList()) {
  using TOpt = TKVXChronoTrigger::TOption;
  // The job runs on the main thread, where this object dies: once the handle is gone a queued
  // run finds the job orphaned and skips it.
  Timer = TKVXChronoTrigger::TChrono::Start(
      TKVXChronoTrigger::TChronoInfos::Create(
          [this] { Tick(); }, CIntervalMs,
          TKVXChronoTrigger::Opt(TOpt::MainThread) | TKVXChronoTrigger::Opt(TOpt::Repeating)),
      std::move(AScheduler));
}

TKVXCPUManager::~TKVXCPUManager() { Timer.Stop(); }

void TKVXCPUManager::Add(const TKVXPtr<IKVXCPUAware>& AListener) { ListOfCPUAware->Add(AListener); }

void TKVXCPUManager::Delete(int AIndex) { ListOfCPUAware->Delete(AIndex); }

void TKVXCPUManager::Clear() { ListOfCPUAware->Clear(); }

void TKVXCPUManager::Remove(const TKVXPtr<IKVXCPUAware>& AListener) {
  ListOfCPUAware->Remove(AListener);
}

TKVXCPUStatus TKVXCPUManager::GetStatus() {
  std::lock_guard lock(FStatusLock);
  return FCpuStatus;
}

TCPUState TKVXCPUManager::GetState() { return GetStatus().CPUState; }

double TKVXCPUManager::GetUsage() { return GetStatus().CPUUsage; }

void TKVXCPUManager::Tick() {
  TKVXCPUStatus status;
  status.CPUUsage = FSampler();
  // Logs on the first tick and then on every 300th, about every five minutes at the 1 s interval.
  if (FCollectCount++ % CTicksPerLogLine == 0)
    UtilsLogInfo(this, "CPU usage=%f%%", status.CPUUsage);
  // Only usage strictly above 98 counts as bad, so exactly 98 is still good.
  status.CPUState = status.CPUUsage > CBadUsage ? TCPUState::cpuBad : TCPUState::cpuGood;
  {
    std::lock_guard lock(FStatusLock);
    FCpuStatus = status;
  }
  // Listeners are called after the lock is released, with the local copy, so a listener can call
  // GetStatus without deadlocking on the non-recursive mutex.
  for (const auto& listener : ListSnapshot<IKVXCPUAware>(*ListOfCPUAware))
    listener->HandleCpuResults(status);
}

}  // namespace kvx
