#pragma once
// Scene models: what a scene receives as its input (the boxed values it also takes are the
// foundation's). Web and modal parameters are used on the main thread; the scene-model list is
// thread-safe per call.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/containers/KVXProperties.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/object/KVXCloneable.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class KVXWebViewSurfModeCst { wmSSO, wmstrata, wmgoogle };
using TKVXWebParamProc = std::function<void()>;

class IKVXWebParam : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F55}");
  virtual TKVXPtr<IKVXProperties> GetValue() = 0;
  virtual TKVXPtr<IKVXString> GetURL() = 0;
  virtual TKVXPtr<IKVXString> GetScript() = 0;
  virtual TKVXPtr<IKVXString> GetTitle() = 0;
  virtual TKVXWebParamProc GetProc() = 0;
  virtual bool GetHeader() = 0;
  virtual TKVXPtr<IKVXProperties> GetParam() = 0;
  virtual KVXWebViewSurfModeCst GetSurfMode() = 0;
  virtual void SetSurfMode(KVXWebViewSurfModeCst ASMode) = 0;
  virtual void SetHeader(bool AHeader) = 0;
  virtual void SetProc(TKVXWebParamProc AProc) = 0;
};

class IKVXWebResult : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F56}");
  virtual TKVXPtr<IKVXString> GetURL() = 0;
  virtual TKVXPtr<IKVXBoolean> GetSuccess() = 0;
};

class IKVXModalParams;
using TKVXModalResultCallback = std::function<void(const TKVXPtr<IKVXModalParams>&)>;

class IKVXModalParams : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F57}");
  virtual TKVXPtr<IKVXInterface> GetParamIn() = 0;
  virtual TKVXPtr<IKVXInterface> GetParamOut() = 0;
  virtual void SetParamOut(const TKVXPtr<IKVXInterface>& Value) = 0;
  virtual bool GetSuccess() = 0;
  virtual void SetScuccess(bool Value) = 0;
  virtual TKVXModalResultCallback GetCallback() = 0;
  virtual void SetCallback(TKVXModalResultCallback Value) = 0;
  virtual TKVXPtr<IKVXInterface> GetCustomFileDialog() = 0;
  virtual void SetCustomFileDialog(const TKVXPtr<IKVXInterface>& ACustomFileDialog) = 0;
};

// Several models handed to one scene, by exact name; the last model added under a name wins.
class IKVXSceneModelList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F58}");
  // An empty name is an assertion ("smn2").
  virtual void AddSceneModel(const std::string& ASceneModelName,
                             const TKVXPtr<IKVXInterface>& ASceneModel) = 0;
  // An empty name is an assertion ("smn1"); nullptr for a name never added.
  virtual TKVXPtr<IKVXInterface> GetSceneModel(const std::string& ASceneModelName) = 0;
};

// How list scenes filter and order their items; implemented by those scenes.
class IKVXSceneModelInfosFilter : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F59}");
  virtual bool MatchFilter(const TKVXPtr<IKVXInterface>& AItem) = 0;
  virtual void Sort(std::vector<TKVXPtr<IKVXInterface>>& AItems) = 0;
};

// A new, empty scene-model list.
TKVXPtr<IKVXSceneModelList> NewSceneModelList();

}  // namespace kvx
