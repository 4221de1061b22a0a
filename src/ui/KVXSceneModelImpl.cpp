/*
 * Makes copies of web and modal parameter holders and stores scene models by name in a thread-safe
 * string map.
 */
#include "ui/KVXSceneModelImpl.h"

#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXWebParam::TKVXWebParam(TKVXPtr<IKVXString> ATitle, TKVXPtr<IKVXString> AURL,
                           TKVXPtr<IKVXString> AScript, TKVXPtr<IKVXProperties> AParam,
                           KVXWebViewSurfModeCst ASurfMode)
    : FURL(std::move(AURL)),
      FScript(std::move(AScript)),
      FParam(std::move(AParam)),
      FTitle(std::move(ATitle)),
      FSMode(ASurfMode) {}

TKVXPtr<IKVXCloneable> TKVXWebParam::Clone() {
  auto copy = MakeKVX<TKVXWebParam>(FTitle, FURL, FScript, FParam, KVXWebViewSurfModeCst::wmSSO);
  // The procedure is set after construction because the constructor does not take it.
  copy->SetProc(FProc);
  return copy;
}

TKVXPtr<IKVXCloneable> TKVXModalParams::Clone() {
  auto copy = MakeKVX<TKVXModalParams>(FParamIn, FCallback);
  copy->SetParamOut(FParamOut);
  copy->SetScuccess(FSuccess);
  return copy;
}

// The map is created once here, and every add and get goes through it. Thread safety comes from
// the map, not from a lock in this class.
TKVXSceneModelList::TKVXSceneModelList() : FSceneModelList(NewThreadSafeStringInterfaceMap()) {}

void TKVXSceneModelList::AddSceneModel(const std::string& ASceneModelName,
                                       const TKVXPtr<IKVXInterface>& ASceneModel) {
  KVX_ASSERT(!ASceneModelName.empty(), "smn2");
  // PutValue under an existing name replaces the earlier model.
  FSceneModelList->PutValue(ASceneModelName, ASceneModel);
}

TKVXPtr<IKVXInterface> TKVXSceneModelList::GetSceneModel(const std::string& ASceneModelName) {
  KVX_ASSERT(!ASceneModelName.empty(), "smn1");
  return FSceneModelList->GetValue(ASceneModelName);
}

TKVXPtr<IKVXSceneModelList> NewSceneModelList() { return MakeKVX<TKVXSceneModelList>(); }

}  // namespace kvx
