#pragma once
// Configuration handed by a binding to the component it creates, and the configurable hook.
// Any thread.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

// Named text values of a binding.
class IDIComponentProperties : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2C9AA523-2D56-48A2-808E-19559A05FFC4}");
  virtual bool HasValue(const std::string& AName) = 0;
  // Empty when absent.
  virtual std::string GetValue(const std::string& AName) = 0;
  virtual void SetValue(const std::string& AName, const std::string& AValue) = 0;
  // In name order.
  virtual std::vector<std::string> GetNames() = 0;
  virtual int Count() = 0;
};

// A component that takes its binding's properties after injection.
class IDIConfigurable : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6B1A0C6D-6899-4D8A-B66D-24D4828C31E2}");
  // Called only when the binding has properties.
  virtual void Configure(const TKVXPtr<IDIComponentProperties>& AProperties) = 0;
  // Called after Configure, also when the binding has none.
  virtual void OnConfigured() = 0;
};

class TDIComponentProperties : public TKVXInterfacedObject, public virtual IDIComponentProperties {
 public:
  bool HasValue(const std::string& AName) override;
  std::string GetValue(const std::string& AName) override;
  void SetValue(const std::string& AName, const std::string& AValue) override;
  std::vector<std::string> GetNames() override;
  int Count() override;

 private:
  std::mutex FLock;
  std::map<std::string, std::string> FValues;
};

TKVXPtr<IDIComponentProperties> NewComponentProperties();

}  // namespace kvx
