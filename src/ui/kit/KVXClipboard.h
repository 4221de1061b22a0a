#pragma once
// The process's text clipboard. It hands out only the client's own links: texts that start with
// "kvx" once trimmed. Main thread only.

#include <string>

#include "foundation/object/KVXInterface.h"

class QClipboard;

namespace kvx {

class IKVXClipboard : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{EB345910-A216-4286-AE91-ECC6D759CD5D}");
  virtual std::string GetText() = 0;
  virtual void SetText(const std::string& AValue) = 0;
  virtual void Clear() = 0;
};

class TKVXClipboard : public TKVXInterfacedObject, public virtual IKVXClipboard {
 public:
  // AService nullptr: the application's clipboard, when there is an application.
  explicit TKVXClipboard(QClipboard* AService = nullptr);
  std::string GetText() override;
  void SetText(const std::string& AValue) override;
  void Clear() override;

  // The process-wide instance, made on first use; ReleaseInstance drops it.
  static TKVXPtr<IKVXClipboard> GetInstance();
  static void ReleaseInstance();

 private:
  QClipboard* FService;
};

}  // namespace kvx
