/*
 * Names the video types and copies texts into caller buffers for the capture object's C interface.
 */
#include "VnxCaptureBackend.h"

#include <cstring>

namespace kvx::capture {

const char* VideoTypeName(TVnxVideoType AType) {
  switch (AType) {
    case TVnxVideoType::I420:
      return "I420";
    case TVnxVideoType::NV12:
      return "NV12";
    case TVnxVideoType::YUY2:
      return "YUYV";
    case TVnxVideoType::MJPEG:
      return "MJPEG";
    default:
      return "any";
  }
}

bool CopyToBuffer(const std::string& AText, char* ABuffer, uint32_t ALength, bool ACut) {
  if (!ABuffer || ALength == 0) return true;
  size_t n = AText.size();
  // An n equal to ALength would leave no room for the terminator. With ALength 4 and "ab" plus a
  // two-byte "é", n starts at 3 on the second byte of "é" and backs off to 2, giving "ab".
  if (n >= ALength) {
    if (!ACut) {
      ABuffer[0] = '\0';
      return false;
    }
    n = ALength - 1;
    // Back off continuation bytes so no character is left half.
    while (n > 0 && (static_cast<unsigned char>(AText[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(ABuffer, AText.data(), n);
  ABuffer[n] = '\0';
  return true;
}

}  // namespace kvx::capture
