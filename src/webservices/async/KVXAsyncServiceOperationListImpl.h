#pragma once
// The operation list (threads: KVXAsyncServiceOperationList.h).

#include <string>

#include "foundation/object/KVXWeakRef.h"
#include "webservices/async/KVXAsyncServiceOperationList.h"

namespace kvx {

class TKVXAsyncServiceOperationList : public TKVXInterfacedObject,
                                      public virtual IKVXAsyncServiceOperationList {
 public:
  TKVXAsyncServiceOperationList();
  ~TKVXAsyncServiceOperationList() override;
  void Start(const TKVXPtr<IKVXAsyncServiceOperation>& AOperation,
             const TKVXPtr<IKVXObserver>& AResultCallback) override;
  void Unlink() override;
  // Entries of the weak list, dead operations not yet dropped included.
  int Count();

  // The call's name in the log: the command's class name after its first "_".
  static std::string CallName(const TKVXPtr<IKVXAsyncServiceOperation>& AOperation);
  // "%s(): %s;" with the call's name and the result: its class, "nil", or for an error the
  // exception class and the untranslated message in double quotes.
  static std::string ResultText(const std::string& ACallName,
                                const TKVXPtr<IKVXInterface>& AResult);

 private:
  const TKVXPtr<IKVXWeakRefList> FOps;
};

}  // namespace kvx
