#pragma once
// Free local ports by bind probes from the top of the range, booked per IP address. Not
// locked: the owner's thread only.

#include <map>
#include <string>
#include <vector>

#include "comm/http/KVXFreeBindingFinder.h"

struct sockaddr_in;

namespace kvx {

class TKVXFreeBindingFinder : public TKVXInterfacedObject, public IKVXFreeBindingFinder {
 public:
  TKVXFreeBindingFinder() = default;

  void ReleasePort(const std::string& AIP, int APort) override;
  void ReleasePorts(const std::string& AIP, int APort1, int APort2) override;
  bool IsPortAcquired(const std::string& AIP, int APort) override;
  int AcquireAvailablePort(const std::string& AIP) override;
  bool AcquireAvailablePorts(const std::string& AIP, int& APort1, int& APort2) override;
  int GetPortMin() override { return FPortMin; }
  void SetPortMin(int Value) override;
  int GetPortMax() override { return FPortMax; }
  void SetPortMax(int Value) override;

 protected:
  ~TKVXFreeBindingFinder() override = default;
  // One probe: true when ASocket could be bound to AAddress.
  virtual bool TryBind(int ASocket, const sockaddr_in& AAddress);

 private:
  int FPortMin = 0;
  int FPortMax = 0;
  std::map<std::string, std::vector<int>> FExcludedIPPorts;  // each list sorted
};

}  // namespace kvx
