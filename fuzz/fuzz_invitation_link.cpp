// Invitation links from other instances and the clipboard: the parser takes any text without
// raising, and whatever it takes as a password or PIN code in the masked form of a link is the
// mask itself, so no logged line can carry a secret.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/text/KVXUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string link(reinterpret_cast<const char*>(data), size);
  kvx::TKVXInvitationLink parsed, masked;
  const bool ok = kvx::ParseInvitationLink(link, parsed);
  const std::string logged = kvx::MaskInvitationLinkSecrets(link);
  if (kvx::ParseInvitationLink(logged, masked) != ok) std::abort();
  for (const auto* secret : {&masked.Password, &masked.PinCode})
    if (!secret->empty() && *secret != "***") std::abort();
  if (!parsed.Password.empty() && masked.Password != "***") std::abort();
  if (!parsed.PinCode.empty() && masked.PinCode != "***") std::abort();
  return 0;
}
