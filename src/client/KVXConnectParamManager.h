#pragma once
// The receiver of what other instances of the client send: their parameters (usually an
// invitation link), a request to come to the front and a request to close. Main thread.

#include <string>

#include "foundation/object/KVXInterface.h"
#include "foundation/object/KVXObserverIntf.h"
#include "foundation/text/KVXUrl.h"

namespace kvx {

class IKVXConnectParamManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2819CBD1-7B7F-480D-9A57-80E43235FCDD}");
  // Held weakly; told at once (so a late observer sees a link that came before it) and after
  // every invitation link received. nullptr is ignored.
  virtual void AddObserver(const TKVXPtr<IKVXObserver>& AObserver) = 0;
  virtual void RemoveObserver(const TKVXPtr<IKVXObserver>& AObserver) = 0;
  // The invitation link received last, as sent and parsed; false while none came.
  virtual bool GetLastInvitation(std::string& ALink, TKVXInvitationLink& AParsed) = 0;
};

}  // namespace kvx
