#pragma once
// The window position over the ini configuration. Main thread only.

#include "config/ini/KVXIniConfig.h"
#include "ui/KVXWindowPositionPersistence.h"

namespace kvx {

class TKVXWindowPositionPersistence : public TKVXInterfacedObject,
                                      public virtual IKVXWindowPositionPersistence {
 public:
  // AIniConfig is required (assertion "AIniConfig").
  explicit TKVXWindowPositionPersistence(TKVXPtr<IKVXIniConfig> AIniConfig);

  bool Read(TKVXRect& ARect, TKVXWindowState& AWindowState) override;
  void Write() override;

 private:
  TKVXPtr<IKVXIniConfig> FIniConfig;
};

}  // namespace kvx
