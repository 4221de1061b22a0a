// The fake cameras' description (an environment variable of the test library) as any text.
// Oracles: every camera kept has an id and only formats in range; a description built back from
// what was kept parses to the same cameras.
#include <cstdlib>
#include <string>
#include <string_view>

#include "VnxFakeDescription.h"

using namespace kvx::capture;

namespace {

void Check(bool ACondition) {
  if (!ACondition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string_view text(reinterpret_cast<const char*>(AData), ASize);
  std::vector<TVnxFakeCamera> cameras = ParseFakeCameras(text);
  std::string again;
  for (const TVnxFakeCamera& camera : cameras) {
    Check(!camera.UniqueId.empty());
    if (!again.empty()) again += ';';
    again += camera.Name + "|" + camera.UniqueId + "|" + camera.ProductId + "|";
    for (size_t i = 0; i < camera.Capabilities.size(); ++i) {
      const TVnxCapability& c = camera.Capabilities[i];
      Check(c.Width > 0 && c.Width <= KMaxFrameSide && c.Height > 0 && c.Height <= KMaxFrameSide &&
            c.MaxFps > 0 && c.MaxFps <= 1000);
      again += (i ? "," : "") + std::to_string(c.Width) + "x" + std::to_string(c.Height) + "@" +
               std::to_string(c.MaxFps) + "/" + VideoTypeName(c.VideoType);
    }
    if (camera.Busy) again += "|busy";
  }
  std::vector<TVnxFakeCamera> back = ParseFakeCameras(again);
  Check(back.size() == cameras.size());
  for (size_t i = 0; i < back.size(); ++i) {
    Check(back[i].Name == cameras[i].Name && back[i].UniqueId == cameras[i].UniqueId &&
          back[i].ProductId == cameras[i].ProductId && back[i].Busy == cameras[i].Busy &&
          back[i].Capabilities == cameras[i].Capabilities);
  }
  return 0;
}
