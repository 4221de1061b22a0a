/*
 * Finds and removes the objects tied to one site, tested through IKVXCommSiteDependant.
 */
#include "comm/remote/KVXRemotableObject.h"

namespace kvx {

bool IsCommSiteDependant(const TKVXPtr<IKVXInterface>& AInterface, int32_t ASiteID) {
  const auto dependant = Supports<IKVXCommSiteDependant>(AInterface);
  return dependant && dependant->DependsOnSite(ASiteID);
}

void RemoveSiteDependants(const TKVXPtr<IKVXInterfaceList>& AList, int32_t ASiteID) {
  AList->Lock();
  try {
    // Walking backwards keeps the indices still to be visited valid after each Delete.
    for (int i = AList->GetCount() - 1; i >= 0; --i)
      if (IsCommSiteDependant(AList->Get(i), ASiteID)) AList->Delete(i);
  } catch (...) {
    AList->UnLock();
    throw;
  }
  AList->UnLock();
}

}  // namespace kvx
