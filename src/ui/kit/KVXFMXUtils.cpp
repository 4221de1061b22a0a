/*
 * Keeps the process-wide utility reference and the animation queue in one lazily built static, and
 * sends the free functions through them. GetFMXUtils builds a TKVXFMXUtils on its first call
 * unless SetFMXUtils has already run, even with an empty pointer. FinalizeFMXUtils puts a
 * TBaseFMXUtils in its place and hands the queue to FinalizeIntf.
 */
#include "ui/kit/KVXFMXUtils.h"

#include <utility>

#include "foundation/object/KVXFinalizable.h"
#include "ui/kit/KVXFMXUtilsImpl.h"
#include "ui/style/KVXStyleObjects.h"

namespace kvx {
namespace {

struct TGlobals {
  // UtilsSet tells "never set" apart from "set to nullptr": after SetFMXUtils(nullptr),
  // GetFMXUtils returns the empty reference instead of building one, so the FMXUtils wrappers do
  // nothing.
  bool UtilsSet = false;
  TKVXPtr<IKVXFMXUtils> Utils;
  TKVXPtr<IKVXAnimationQueue> Queue;
};

TGlobals& Globals() {
  static TGlobals globals;
  return globals;
}

}  // namespace

QObject* TBaseFMXUtils::FindByName(QObject* AObject, const std::string& AStyleName) {
  if (!AObject) return nullptr;
  // The node is tested before its children, so a match on AObject itself wins over any descendant
  // with the same style name.
  if (StyleNameOf(AObject) == AStyleName) return AObject;
  for (QObject* child : FmxChildren(AObject))
    if (QObject* found = FindByName(child, AStyleName)) return found;
  return nullptr;
}

TKVXPtr<IKVXFMXUtils> GetFMXUtils() {
  TGlobals& g = Globals();
  if (!g.UtilsSet) SetFMXUtils(MakeKVX<TKVXFMXUtils>());
  return g.Utils;
}

void SetFMXUtils(const TKVXPtr<IKVXFMXUtils>& AUtils) {
  Globals().UtilsSet = true;
  Globals().Utils = AUtils;
}

void InitFMXUtils() { SetFMXUtils(MakeKVX<TBaseFMXUtils>()); }

QObject* FMXUtilsFindByName(QObject* AObject, const std::string& AStyleName) {
  TKVXPtr<IKVXFMXUtils> utils = GetFMXUtils();
  return utils ? utils->FindByName(AObject, AStyleName) : nullptr;
}

void FMXUtilsAnimateFloat(QObject* Target, const std::string& APropertyName, float NewValue,
                          float Duration, TKVXAnimationType AType,
                          TKVXInterpolationType AInterpolation, bool AIsLooping) {
  if (TKVXPtr<IKVXFMXUtils> utils = GetFMXUtils())
    utils->KVXAnimateFloat(Target, APropertyName, NewValue, Duration, AType, AInterpolation,
                           AIsLooping);
}

TKVXPtr<IKVXAnimationQueue> GetAnimationQueue() {
  TKVXPtr<IKVXAnimationQueue>& queue = Globals().Queue;
  if (!queue) queue = MakeKVX<TKVXAnimationQueue>();
  return queue;
}

void FinalizeFMXUtils() {
  SetFMXUtils(MakeKVX<TBaseFMXUtils>());
  // The global is emptied before FinalizeIntf receives the old queue, so a later GetAnimationQueue
  // builds a new queue instead of returning the finalized one.
  FinalizeIntf(std::exchange(Globals().Queue, nullptr));
}

}  // namespace kvx
