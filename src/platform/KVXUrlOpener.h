#pragma once
// Opens web pages in the user's default browser: "xdg-open" found on PATH is started directly
// with the address as its one argument (no shell), its standard input and output on /dev/null so
// that it never reads the command channel or writes into the line protocol of silent mode.
// Only http and https addresses are opened. Any thread.

#include <string>
#include <string_view>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXUrlOpener : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8C1E4B27-5D3A-4F60-9B18-2E7A6C4D0F93}");
  // False, logged, when the address is refused or the opener cannot be started. The browser's
  // own outcome is not waited for.
  virtual bool OpenURL(const std::string& AUrl) = 0;
};

// An http or https address (scheme in any letter case, then "://" and a host) without control
// characters: nothing else is given to the desktop's opener.
bool IsBrowsableWebAddress(std::string_view AUrl);

// The opener over "xdg-open" (AProgram: another program name or path, for tests).
TKVXPtr<IKVXUrlOpener> NewXdgUrlOpener(std::string AProgram = "xdg-open");

}  // namespace kvx
