/*
 * Implements the device-info calls over two back-end hooks, ListEntries and ReadCapabilities,
 * calling one of them afresh on every call so nothing is cached. An index taken from
 * NumberOfDevices may therefore name another camera, or none, by the time GetDeviceName runs.
 */
#include "VnxListedDeviceInfo.h"

#include "VnxCaptureLog.h"
#include "VnxCaptureMatch.h"

namespace kvx::capture {

uint32_t TVnxListedDeviceInfo::NumberOfDevices() {
  return static_cast<uint32_t>(ListEntries().size());
}

int32_t TVnxListedDeviceInfo::GetDeviceName(uint32_t AIndex, char* AName, uint32_t ANameLength,
                                            char* AId, uint32_t AIdLength, char* AProduct,
                                            uint32_t AProductLength) {
  std::vector<TVnxCameraEntry> cameras = ListEntries();
  // When the index is out of range, every buffer is handed an empty value before -1 is returned.
  if (AIndex >= cameras.size()) {
    VNX_LOG(KLogWarning, "GetDeviceName: no camera %u (%zu present)", AIndex, cameras.size());
    CopyToBuffer({}, AName, ANameLength, true);
    CopyToBuffer({}, AId, AIdLength, true);
    CopyToBuffer({}, AProduct, AProductLength, true);
    return -1;
  }
  const TVnxCameraEntry& camera = cameras[AIndex];
  bool name = CopyToBuffer(camera.Name, AName, ANameLength, true);
  bool id = CopyToBuffer(camera.UniqueId, AId, AIdLength, false);
  bool product = CopyToBuffer(camera.ProductId, AProduct, AProductLength, false);
  // Any buffer that is too small fails the whole call, though the others may already hold their
  // values.
  if (!(name && id && product)) {
    VNX_LOG(KLogWarning, "GetDeviceName: buffer too small for camera %u (id %zu bytes)", AIndex,
            camera.UniqueId.size());
    return -1;
  }
  return 0;
}

int32_t TVnxListedDeviceInfo::NumberOfCapabilities(const char* AId) {
  std::vector<TVnxCapability> capabilities;
  // A null id is looked up as the empty id.
  if (!ReadCapabilities(AId ? AId : "", capabilities)) return -1;
  return static_cast<int32_t>(capabilities.size());
}

int32_t TVnxListedDeviceInfo::GetCapability(const char* AId, uint32_t AIndex,
                                            TVnxCapability& ACapability) {
  std::vector<TVnxCapability> capabilities;
  if (!ReadCapabilities(AId ? AId : "", capabilities) || AIndex >= capabilities.size()) return -1;
  ACapability = capabilities[AIndex];
  return 0;
}

int32_t TVnxListedDeviceInfo::GetBestMatchedCapability(const char* AId,
                                                       const TVnxCapability& AWanted,
                                                       TVnxCapability& ABest) {
  std::vector<TVnxCapability> capabilities;
  if (!ReadCapabilities(AId ? AId : "", capabilities)) {
    VNX_LOG(KLogWarning, "GetBestMatchedCapability: no camera with that id");
    return -1;
  }
  int32_t best = BestMatch(capabilities, AWanted);
  // BestMatch returns -1 only for an empty list, so this is a camera reporting no capabilities.
  if (best < 0) {
    VNX_LOG(KLogWarning, "GetBestMatchedCapability: the camera offers no format we convert");
    return -1;
  }
  ABest = capabilities[static_cast<size_t>(best)];
  // Returns the index in the list, which the capture object treats as success when it is 0 or
  // more.
  return best;
}

int32_t TVnxListedDeviceInfo::DisplayCaptureSettingsDialogBox(const char*, const char*, void*,
                                                              uint32_t, uint32_t) {
  // Every argument is ignored.
  VNX_LOG(KLogError,
          "DisplayCaptureSettingsDialogBox: cameras have no driver settings dialog "
          "here");
  return -1;
}

}  // namespace kvx::capture
