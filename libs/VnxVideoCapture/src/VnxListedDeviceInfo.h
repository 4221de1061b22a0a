// Device information for back ends that can list their cameras and read one camera's formats:
// names into caller buffers, capability lookup, the best match, and no settings dialog. Each
// call lists afresh. Any thread (the capture object serializes its calls).
#pragma once

#include <string>
#include <vector>

#include "VnxCaptureBackend.h"

namespace kvx::capture {

struct TVnxCameraEntry {
  std::string Name;
  std::string UniqueId;
  std::string ProductId;
};

class TVnxListedDeviceInfo : public IVnxDeviceInfo {
 public:
  uint32_t NumberOfDevices() override;
  int32_t GetDeviceName(uint32_t AIndex, char* AName, uint32_t ANameLength, char* AId,
                        uint32_t AIdLength, char* AProduct, uint32_t AProductLength) override;
  int32_t NumberOfCapabilities(const char* AId) override;
  int32_t GetCapability(const char* AId, uint32_t AIndex, TVnxCapability& ACapability) override;
  int32_t GetBestMatchedCapability(const char* AId, const TVnxCapability& AWanted,
                                   TVnxCapability& ABest) override;
  // Linux cameras have no driver property sheet: -1, logged.
  int32_t DisplayCaptureSettingsDialogBox(const char* AId, const char* ATitle, void* AParentWindow,
                                          uint32_t AX, uint32_t AY) override;

 protected:
  virtual std::vector<TVnxCameraEntry> ListEntries() = 0;
  // False when no camera has the id.
  virtual bool ReadCapabilities(const std::string& AId, std::vector<TVnxCapability>& ACaps) = 0;
};

}  // namespace kvx::capture
