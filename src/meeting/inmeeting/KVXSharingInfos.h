#pragma once
// A source the user can share (a screen, an application window, a video bus, a capture card), as
// the sharing selection lists it, and the bus payload by which a sharing receiver tells its
// scene the style of what it receives. Value objects; one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class TKVXSharingType { stDesktop, stApplication, stVideoBus, stCaptureCard };
enum class TKVXSharingStyle { ssDocument, ssMultimedia };

// The bus channels of the sharing receiver start with this name.
constexpr const char* KSharingReceiverChangeMediaChannel =
    "Mediafilter.SharingReceiverMediaFitler.Changemedia";

// A picture of the source: Width x Height pixels, 4 bytes each (blue, green, red, alpha), rows
// top to bottom without padding.
struct TKVXThumbnail {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

class IKVXSharingInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{BE7EAC17-0326-4410-A5C9-530CD4CD8AB1}");
  virtual TKVXSharingType GetType() = 0;
  virtual std::string GetName() = 0;
  virtual std::string GetSourceID() = 0;
  virtual std::string GetAudioSourceID() = 0;
  // Owned by the description; nullptr when it has none.
  virtual const TKVXThumbnail* GetThumbnail() = 0;
  virtual bool GetIsShared() = 0;
  // Same shared flag, type, style, source, audio source and name (exact texts); the thumbnail
  // takes no part.
  virtual bool IsSame(const TKVXPtr<IKVXSharingInfos>& AOther) = 0;
  virtual TKVXSharingStyle GetStyle() = 0;
  virtual void SetStyle(TKVXSharingStyle Value) = 0;
};

class IKVXSharingData : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C0FAD80D-FB9B-4D5C-9E91-8908977A931D}");
  virtual TKVXSharingStyle GetSharingValue() = 0;
  virtual bool GetSharingSoundPresent() = 0;
};

}  // namespace kvx
