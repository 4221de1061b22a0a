#pragma once
// Finds free local TCP ports by probing binds, and books them per IP address so that users of
// one finder never get the same port. The probe socket is closed before the caller binds, so a
// booking keeps apart only the users of that finder. Not locked: the owner's thread only.

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXFreeBindingFinder : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{68BDAC06-6F05-454D-AF03-90D53A1D8A63}");
  virtual void ReleasePort(const std::string& AIP, int APort) = 0;
  virtual void ReleasePorts(const std::string& AIP, int APort1, int APort2) = 0;
  virtual bool IsPortAcquired(const std::string& AIP, int APort) = 0;
  // The highest free port of the range, booked; -1 when none is free.
  virtual int AcquireAvailablePort(const std::string& AIP) = 0;
  // Two distinct ports, booked; false (and nothing booked) when two cannot be had.
  virtual bool AcquireAvailablePorts(const std::string& AIP, int& APort1, int& APort2) = 0;
  // The range is 0..0 until set; values outside 1..65535 are assertions.
  virtual int GetPortMin() = 0;
  virtual void SetPortMin(int Value) = 0;
  virtual int GetPortMax() = 0;
  virtual void SetPortMax(int Value) = 0;
};

TKVXPtr<IKVXFreeBindingFinder> NewFreeBindingFinder();

}  // namespace kvx
