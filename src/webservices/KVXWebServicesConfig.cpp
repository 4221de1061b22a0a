/*
 * Reads the four namespaces from the bound INI configuration. When nothing is bound or the
 * configuration cannot be built, it keeps the default-constructed TKVXIniConfigWebServices values.
 */
#include "webservices/KVXWebServicesConfig.h"

#include "config/ini/KVXIniConfig.h"
#include "foundation/di/DIComponentManager.h"

namespace kvx {

TKVXWebServiceNamespaces GetWebServiceNamespaces() {
  TKVXIniConfigWebServices values;
  try {
    if (TKVXPtr<IKVXIniConfig> ini = TGDIComponentManager::ResolveIfBound<IKVXIniConfig>())
      values = ini->WebServices();
  } catch (const EDIInjectableNotFoundException&) {
    // The configuration could not be made: the defaults.
  }
  return {values.ServiceNamespace, values.DataNamespace, values.TypeNamespace,
          values.ModelNamespace};
}

}  // namespace kvx
