#pragma once
// The process-wide FMX utilities every view reaches through a global reference: a search for a
// styled object by style name, and property animations, started at once or held back while a
// meeting connection is under way. Main thread only (the queue's "Started" excepted).

#include <string>

#include "foundation/object/KVXInterface.h"

class QObject;

namespace kvx {

// The FMX animation type and interpolation, in FMX order.
enum class TKVXAnimationType : int { atIn = 0, atOut = 1, atInOut = 2 };
enum class TKVXInterpolationType : int {
  itLinear = 0,
  itQuadratic,
  itCubic,
  itQuartic,
  itQuintic,
  itSinusoidal,
  itExponential,
  itCircular,
  itElastic,
  itBack,
  itBounce
};

// The meeting connection's progress on the application bus.
inline constexpr const char* KMeetingConnectionStartedChannel = "MeetingConnectionProcess.Started";
inline constexpr const char* KMeetingConnectionEndedChannel = "MeetingConnectionProcess.Ended";
inline constexpr const char* KMeetingConnectionAnimationStartedChannel =
    "MeetingConnectionProcess.AnimationStarted";

class IKVXFMXUtils : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{FF538BE0-B54D-4E3C-B84A-8644D845C54E}");
  // Depth first, pre-order: AObject itself or the first descendant whose style name (never the
  // component name) is AStyleName exactly; nullptr when none.
  virtual QObject* FindByName(QObject* AObject, const std::string& AStyleName) = 0;
  // Animates a property path of Target ("Position.X", "Position.Y", "Width", "Height",
  // "Opacity") to NewValue over Duration seconds, from where it is now.
  virtual void KVXAnimateFloat(QObject* Target, const std::string& APropertyName, float NewValue,
                               float Duration, TKVXAnimationType AType,
                               TKVXInterpolationType AInterpolation, bool AIsLooping) = 0;
  // The same, held back until the meeting connection has ended.
  virtual void KVXAnimateFloatWhenConnected(QObject* Target, const std::string& APropertyName,
                                            float NewValue, float Duration, TKVXAnimationType AType,
                                            TKVXInterpolationType AInterpolation,
                                            bool AIsLooping) = 0;
};

class IKVXAnimationQueue : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C32504B1-9FD4-4F65-AF84-ADAD9A9FBA11}");
  virtual void EnqueueAnimation(QObject* Target, const std::string& APropertyName, float NewValue,
                                float Duration, TKVXAnimationType AType,
                                TKVXInterpolationType AInterpolation, bool AIsLooping) = 0;
};

// The search alone: its animations do nothing.
class TBaseFMXUtils : public TKVXInterfacedObject, public virtual IKVXFMXUtils {
 public:
  QObject* FindByName(QObject* AObject, const std::string& AStyleName) override;
  void KVXAnimateFloat(QObject*, const std::string&, float, float, TKVXAnimationType,
                       TKVXInterpolationType, bool) override {}
  void KVXAnimateFloatWhenConnected(QObject*, const std::string&, float, float, TKVXAnimationType,
                                    TKVXInterpolationType, bool) override {}
};

// The global utility reference: a TKVXFMXUtils on the Qt animation clock until FinalizeFMXUtils
// or SetFMXUtils replaces it.
TKVXPtr<IKVXFMXUtils> GetFMXUtils();
void SetFMXUtils(const TKVXPtr<IKVXFMXUtils>& AUtils);
// Makes the global reference a TBaseFMXUtils.
void InitFMXUtils();
// Through the global reference; nullptr or nothing when it is empty.
QObject* FMXUtilsFindByName(QObject* AObject, const std::string& AStyleName);
void FMXUtilsAnimateFloat(QObject* Target, const std::string& APropertyName, float NewValue,
                          float Duration, TKVXAnimationType AType,
                          TKVXInterpolationType AInterpolation, bool AIsLooping);
// Shutdown: late callers get a TBaseFMXUtils; the animation queue leaves the bus and goes.
void FinalizeFMXUtils();

}  // namespace kvx
