#pragma once
// What other scenes ask of a scene that shows an embedded web page. Main thread only.

#include "foundation/object/KVXBoxedValues.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXNavigable : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4F054706-0B28-4267-AABB-8E7B33421797}");
  virtual void Navigate(const TKVXPtr<IKVXString>& AURL) = 0;
};

class IKVXWebController : public virtual IKVXNavigable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8136560A-434C-4E90-AB39-F4BF32BDAAF7}");
  virtual void SetMargin(float AMargin) = 0;
  // A native page covers everything drawn over it: it is hidden while a scene or a dialog is.
  virtual void ShowWebView(bool AShow) = 0;
};

}  // namespace kvx
