/*
 * Reads only a sound file's header to get its length: frames times 1000 over the sample rate,
 * truncated; for example, 22050 frames at 44100 Hz give 500 ms.
 */
#include <sndfile.h>

#include "conference/devices/KVXDeviceAudioHelper.h"

namespace kvx {

std::optional<int64_t> SoundFileDurationMs(const std::string& AFileName) {
  SF_INFO info{};
  SNDFILE* file = sf_open(AFileName.c_str(), SFM_READ, &info);
  if (!file) return std::nullopt;
  sf_close(file);
  if (info.samplerate <= 0 || info.frames < 0) return std::nullopt;
  return int64_t(info.frames) * 1000 / info.samplerate;
}

}  // namespace kvx
