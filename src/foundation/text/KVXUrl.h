#pragma once
// Server addresses and the client's invitation links.

#include <string>
#include <string_view>

#include "foundation/text/KVXLang.h"

namespace kvx {

// Host and port of "scheme://host:port/"; port 0 when absent or unreadable.
void SplitHostAndPort(std::string_view AText, std::string& AHost, int& APort);
bool IsValidHostAndPort(std::string_view AText);

// The server's web address. Secure unless the user or the link asked for plain http
// explicitly: a port of its own never downgrades the connection.
std::string BuildServerUrl(std::string_view AHost, int APort, bool AExplicitHttp = false);

struct TKVXInvitationLink {
  std::string ServerUrl;
  std::string Login;
  std::string Password;
  std::string UniqueMeetingId;
  std::string ShortMeetingId;
  std::string PinCode;
  std::string Action;
  std::string NickName;
  TKVXLanguages Language = TKVXLanguages::wlSystem;
};

// True when ALink is a usable link of the "kvx" scheme (any case) with a host. Backslashes before
// the query are slashes ("kvx:\\host\path\?l=..." as pasted from Windows). The query is split at
// '&' and '=' first, every '?' in it dropped, and each name and value percent-decoded
// afterwards, so encoded '&', '=', '?', blanks and quotes arrive whole.
bool ParseInvitationLink(std::string_view ALink, TKVXInvitationLink& AResult);

// ALink as it may be logged: the value of every query item whose name, read the way
// ParseInvitationLink reads it and compared in any case, is a secret ("p", "pinCode" and the
// like), and the password of the user information, become "***". Everything else stays as given.
std::string MaskInvitationLinkSecrets(std::string_view ALink);

}  // namespace kvx
