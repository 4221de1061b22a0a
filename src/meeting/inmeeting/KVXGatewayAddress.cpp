/*
 * Reads the gateway domain from the machine policy and tells gateway participants apart by the
 * host part of their login.
 */
#include "meeting/inmeeting/KVXGatewayAddress.h"

#include "foundation/os/KVXMachinePolicy.h"
#include "foundation/os/KVXPath.h"

namespace kvx {
namespace {

constexpr std::string_view KGatewayHostPrefixes[] = {"pstn.", "sip.", "h323."};

}  // namespace

std::string GatewayDomainFromPolicy() {
  // An unset policy value becomes an empty string, which IsGatewayLogin takes as any domain.
  return ReadMachinePolicyValue(KVXClientPolicyKey, "GatewayDomain").value_or("");
}

bool IsGatewayLogin(std::string_view ALogin, std::string_view AGatewayDomain) {
  // Only the text after the last "@" counts. A login with no "@" is never a gateway login.
  const size_t at = ALogin.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view host = ALogin.substr(at + 1);
  for (const std::string_view prefix : KGatewayHostPrefixes) {
    if (host.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = host.substr(prefix.size());
    if (AGatewayDomain.empty() ? !rest.empty() : rest == AGatewayDomain) return true;
  }
  return false;
}

}  // namespace kvx
