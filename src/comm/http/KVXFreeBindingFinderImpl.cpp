/*
 * Finds free local TCP ports on an IPv4 address by probing binds from the top of the configured
 * range downward. It books each port it finds in a sorted list per IP, so that later calls on the
 * same finder skip it. ReleasePort removes a booking and drops the IP entry once its list is
 * empty. AcquireAvailablePorts books two ports with two single acquisitions and undoes the first
 * if the second fails.
 */
#include "comm/http/KVXFreeBindingFinderImpl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

void TKVXFreeBindingFinder::ReleasePort(const std::string& AIP, int APort) {
  const auto it = FExcludedIPPorts.find(AIP);
  if (it == FExcludedIPPorts.end()) return;
  auto& ports = it->second;
  // The list is kept sorted, so a binary search finds the port. Releasing an unknown IP or port
  // does nothing.
  const auto at = std::lower_bound(ports.begin(), ports.end(), APort);
  if (at != ports.end() && *at == APort) ports.erase(at);
  if (ports.empty()) FExcludedIPPorts.erase(it);
}

void TKVXFreeBindingFinder::ReleasePorts(const std::string& AIP, int APort1, int APort2) {
  ReleasePort(AIP, APort1);
  ReleasePort(AIP, APort2);
}

bool TKVXFreeBindingFinder::IsPortAcquired(const std::string& AIP, int APort) {
  const auto it = FExcludedIPPorts.find(AIP);
  return it != FExcludedIPPorts.end() &&
         std::binary_search(it->second.begin(), it->second.end(), APort);
}

int TKVXFreeBindingFinder::AcquireAvailablePort(const std::string& AIP) {
  KVX_ASSERT(FPortMax >= FPortMin, "PortMin must be < PortMax!");
  KVX_ASSERT(FPortMin >= 1, "pmin");  // a range must have been set
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Text that is not an IPv4 address returns -1 and books nothing.
  if (::inet_pton(AF_INET, AIP.c_str(), &address.sin_addr) != 1) return -1;
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return -1;
  int found = -1;
  // One probe socket serves every attempt: a failed bind leaves it unbound for the next port, and
  // the first success ends the loop. For example, with range 5000..5002, 5002 booked and 5001
  // busy, 5000 is returned.
  for (int port = FPortMax; port >= FPortMin && found < 0; --port) {
    if (IsPortAcquired(AIP, port)) continue;
    address.sin_port = htons(uint16_t(port));
    if (TryBind(probe, address)) found = port;
  }
  ::close(probe);
  if (found >= 0) {
    auto& ports = FExcludedIPPorts[AIP];
    // Inserted at its sorted position, keeping the list ordered for lower_bound and binary_search.
    ports.insert(std::lower_bound(ports.begin(), ports.end(), found), found);
  }
  return found;
}

bool TKVXFreeBindingFinder::AcquireAvailablePorts(const std::string& AIP, int& APort1,
                                                  int& APort2) {
  APort1 = AcquireAvailablePort(AIP);
  APort2 = -1;
  if (APort1 < 0) return false;
  // The first port is already booked, so this call skips it and the two ports differ.
  APort2 = AcquireAvailablePort(AIP);
  if (APort2 >= 0) return true;
  // Undoes the first booking, so a failed pair leaves nothing booked.
  ReleasePort(AIP, APort1);
  APort1 = -1;
  return false;
}

void TKVXFreeBindingFinder::SetPortMin(int Value) {
  KVX_ASSERT(Value >= 1 && Value <= 65535, "PortMin");
  FPortMin = Value;
}

void TKVXFreeBindingFinder::SetPortMax(int Value) {
  KVX_ASSERT(Value >= 1 && Value <= 65535, "PortMax");
  FPortMax = Value;
}

bool TKVXFreeBindingFinder::TryBind(int ASocket, const sockaddr_in& AAddress) {
  return ::bind(ASocket, reinterpret_cast<const sockaddr*>(&AAddress), sizeof AAddress) == 0;
}

TKVXPtr<IKVXFreeBindingFinder> NewFreeBindingFinder() { return MakeKVX<TKVXFreeBindingFinder>(); }

}  // namespace kvx
