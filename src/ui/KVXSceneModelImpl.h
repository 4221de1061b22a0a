/*
 * Concrete holders for web parameters, a web result and modal parameters, each storing pointers
 * and flags and able to clone itself as an IKVXCloneable. They take no locks. The scene-model list
 * delegates all storage to a dictionary created in its constructor.
 */
#pragma once
// Web and modal parameters and the scene-model list (threads: KVXSceneModel.h).

#include "foundation/containers/KVXGenericCollectionsIntf.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "ui/KVXSceneModel.h"

namespace kvx {

class TKVXWebParam : public TKVXInterfacedObject,
                     public virtual IKVXWebParam,
                     public virtual IKVXCloneable {
 public:
  // The arguments start with the title, while the members start with the URL. The initializer list
  // follows the member order.
  TKVXWebParam(TKVXPtr<IKVXString> ATitle, TKVXPtr<IKVXString> AURL, TKVXPtr<IKVXString> AScript,
               TKVXPtr<IKVXProperties> AParam, KVXWebViewSurfModeCst ASurfMode);

  // Returns FParam, the same bag that GetParam returns.
  TKVXPtr<IKVXProperties> GetValue() override { return FParam; }
  TKVXPtr<IKVXString> GetURL() override { return FURL; }
  TKVXPtr<IKVXString> GetScript() override { return FScript; }
  TKVXPtr<IKVXString> GetTitle() override { return FTitle; }
  TKVXWebParamProc GetProc() override { return FProc; }
  bool GetHeader() override { return FHeader; }
  TKVXPtr<IKVXProperties> GetParam() override { return FParam; }
  KVXWebViewSurfModeCst GetSurfMode() override { return FSMode; }
  void SetSurfMode(KVXWebViewSurfModeCst ASMode) override { FSMode = ASMode; }
  void SetHeader(bool AHeader) override { FHeader = AHeader; }
  void SetProc(TKVXWebParamProc AProc) override { FProc = std::move(AProc); }
  // SetParam is not part of IKVXWebParam, so it needs the concrete type, and it replaces what both
  // GetValue and GetParam return.
  void SetParam(TKVXPtr<IKVXProperties> AParam) { FParam = std::move(AParam); }
  // Same title, address, script, bag and procedure; surf mode wmSSO and header shown.
  TKVXPtr<IKVXCloneable> Clone() override;

 private:
  TKVXPtr<IKVXString> FURL;
  TKVXPtr<IKVXString> FScript;
  TKVXPtr<IKVXProperties> FParam;
  TKVXPtr<IKVXString> FTitle;
  TKVXWebParamProc FProc;
  // The header flag is not a constructor argument, so each new holder, clones included, starts
  // with it set to true.
  bool FHeader = true;
  // Set only by the constructor or by SetSurfMode.
  KVXWebViewSurfModeCst FSMode;
};

// Has no setters, so its values are fixed at construction. Clone builds a new holder from the same
// two pointers.
class TKVXWebResult : public TKVXInterfacedObject,
                      public virtual IKVXWebResult,
                      public virtual IKVXCloneable {
 public:
  TKVXWebResult(TKVXPtr<IKVXString> AURL, TKVXPtr<IKVXBoolean> ASuccess)
      : FURL(std::move(AURL)), FSuccess(std::move(ASuccess)) {}
  TKVXPtr<IKVXString> GetURL() override { return FURL; }
  TKVXPtr<IKVXBoolean> GetSuccess() override { return FSuccess; }
  TKVXPtr<IKVXCloneable> Clone() override { return MakeKVX<TKVXWebResult>(FURL, FSuccess); }

 private:
  TKVXPtr<IKVXString> FURL;
  TKVXPtr<IKVXBoolean> FSuccess;
};

class TKVXModalParams : public TKVXInterfacedObject,
                        public virtual IKVXModalParams,
                        public virtual IKVXCloneable {
 public:
  // The output starts null and the success flag starts false until a scene sets them.
  TKVXModalParams(TKVXPtr<IKVXInterface> AParamIn, TKVXModalResultCallback ACallback)
      : FParamIn(std::move(AParamIn)), FCallback(std::move(ACallback)) {}

  TKVXPtr<IKVXInterface> GetParamIn() override { return FParamIn; }
  TKVXPtr<IKVXInterface> GetParamOut() override { return FParamOut; }
  void SetParamOut(const TKVXPtr<IKVXInterface>& Value) override { FParamOut = Value; }
  bool GetSuccess() override { return FSuccess; }
  // SetScuccess sets the flag that GetSuccess reads.
  void SetScuccess(bool Value) override { FSuccess = Value; }
  TKVXModalResultCallback GetCallback() override { return FCallback; }
  void SetCallback(TKVXModalResultCallback Value) override { FCallback = std::move(Value); }
  TKVXPtr<IKVXInterface> GetCustomFileDialog() override { return FCustomFileDialog; }
  void SetCustomFileDialog(const TKVXPtr<IKVXInterface>& ACustomFileDialog) override {
    FCustomFileDialog = ACustomFileDialog;
  }
  // Same input, callback, output and success; the file dialog stays with the original.
  TKVXPtr<IKVXCloneable> Clone() override;

 private:
  TKVXPtr<IKVXInterface> FParamIn;
  TKVXPtr<IKVXInterface> FParamOut;
  bool FSuccess = false;
  TKVXModalResultCallback FCallback;
  // Set only through SetCustomFileDialog.
  TKVXPtr<IKVXInterface> FCustomFileDialog;
};

class TKVXSceneModelList : public TKVXWeakInterfacedObject, public virtual IKVXSceneModelList {
 public:
  TKVXSceneModelList();
  void AddSceneModel(const std::string& ASceneModelName,
                     const TKVXPtr<IKVXInterface>& ASceneModel) override;
  TKVXPtr<IKVXInterface> GetSceneModel(const std::string& ASceneModelName) override;

 private:
  // Created by the constructor and never reassigned.
  TKVXPtr<IKVXDictionary<std::string, TKVXPtr<IKVXInterface>>> FSceneModelList;
};

}  // namespace kvx
