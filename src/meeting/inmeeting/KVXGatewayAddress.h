#pragma once
// Gateway participants (an H.323 room, a SIP room, a telephone line) join with a pseudo address
// whose host begins "h323.", "sip." or "pstn.", followed by the meeting service's own domain.
// That domain is the machine policy value "GatewayDomain" of SOFTWARE\Policies\Varnel\Client;
// without it any host with such a beginning counts. Any thread.

#include <string>
#include <string_view>

namespace kvx {

// The policy's gateway domain; empty when unset.
std::string GatewayDomainFromPolicy();

// Whether ALogin's host (after its last "@") is a gateway host of AGatewayDomain (exact,
// case-sensitive; any domain when AGatewayDomain is empty).
bool IsGatewayLogin(std::string_view ALogin, std::string_view AGatewayDomain);

}  // namespace kvx
