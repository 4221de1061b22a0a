/*
 * Tests KVXUrl's invitation link parsing, secret masking, server URL building and host/port
 * splitting, and the TIdURI field parser from KVXUrlBase. ParseInvitationLink accepts only the kvx
 * scheme, in any case. It turns the link's host, port and path into an https server URL and copies
 * the query keys into a TKVXInvitationLink.
 */
#include "foundation/text/KVXUrl.h"

#include <gtest/gtest.h>

#include "foundation/reports/KVXException.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {
namespace {

TEST(KVXUrl, InvitationLinks) {
  struct TCase {
    const char* Link;
    bool Ok;
    const char* Server;
  };
  // A link that fails, including one with no host, leaves ServerUrl empty.
  const TCase cases[] = {
      {"kvx://meet.example.org:8443/duva/?l=bob&pinCode=1234", true,
       "https://meet.example.org:8443/duva/"},
      {"KVX://meet.example.org/?l=bob", true, "https://meet.example.org/"},
      {"https://meet.example.org/?l=bob", false, ""},
      {"kvx:///?l=bob", false, ""},
      // As pasted from Windows: backslashes before the query are slashes.
      {"kvx:\\\\meet.example.org:8443\\duva\\?l=bob", true, "https://meet.example.org:8443/duva/"},
      {"KVX:\\\\meet.example.org\\", true, "https://meet.example.org/"},
      {"not a link", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    TKVXInvitationLink link;
    EXPECT_EQ(ParseInvitationLink(c.Link, link), c.Ok) << c.Link;
    EXPECT_EQ(link.ServerUrl, c.Server) << c.Link;
  }
}

TEST(KVXUrl, InvitationLinkKeysAndEncodedValues) {
  TKVXInvitationLink link;
  // Short keys map to fields: l to Login, p to Password, a to Action, sumi to ShortMeetingId and
  // umi to UniqueMeetingId. The language code "DE" selects wlDe.
  ASSERT_TRUE(ParseInvitationLink(
      "kvx://h/?l=a%26b%3Dc&nickname=Jean%20Dupont&language=DE&p=p%2Bq+r&pinCode=%3F42"
      "&a=join&sumi=123&umi=U%22x%22&l=second",
      link));
  EXPECT_EQ(link.Login, "a&b=c");  // encoded separators arrive whole; the first "l" counts
  EXPECT_EQ(link.NickName, "Jean Dupont");
  EXPECT_EQ(link.Language, TKVXLanguages::wlDe);
  EXPECT_EQ(link.Password, "p+q+r");  // '+' stays '+'
  EXPECT_EQ(link.PinCode, "?42");
  EXPECT_EQ(link.Action, "join");
  EXPECT_EQ(link.ShortMeetingId, "123");
  EXPECT_EQ(link.UniqueMeetingId, "U\"x\"");

  // The query keeps its backslashes.
  ASSERT_TRUE(ParseInvitationLink("kvx:\\\\h\\d\\?p=a\\b", link));
  EXPECT_EQ(link.Password, "a\\b");
}

TEST(KVXUrl, MaskedLinksKeepEverythingButTheSecrets) {
  // A "://" inside the query is no user information.
  EXPECT_EQ(MaskInvitationLinkSecrets("kvx:h/?p=s://u:v@w&x=1"), "kvx:h/?p=***&x=1");
  // This query has no p key and no user information, so the text comes back unchanged.
  EXPECT_EQ(MaskInvitationLinkSecrets("?a://b:c@d"), "?a://b:c@d");
  // In user information only the password is masked; a p key in the fragment is left as it is.
  EXPECT_EQ(MaskInvitationLinkSecrets("kvx://u:pw@h#p=x"), "kvx://u:***@h#p=x");
  EXPECT_EQ(MaskInvitationLinkSecrets(""), "");
}

TEST(KVXUrl, BuildServerUrlIsSecureUnlessHttpWasAskedFor) {
  // The default port of the chosen scheme is left out; any other port is written after a colon.
  EXPECT_EQ(BuildServerUrl("h", 443), "https://h");
  EXPECT_EQ(BuildServerUrl("h", 10443), "https://h:10443");
  EXPECT_EQ(BuildServerUrl("h", 8080), "https://h:8080");
  EXPECT_EQ(BuildServerUrl("h", 80, true), "http://h");
  EXPECT_EQ(BuildServerUrl("h", 8080, true), "http://h:8080");
  // An IPv6 address goes in brackets, once.
  EXPECT_EQ(BuildServerUrl("::1", 8443), "https://[::1]:8443");
  EXPECT_EQ(BuildServerUrl("[::1]", 443), "https://[::1]");
  // A blank host, or a port outside 1..65535, raises EAbort.
  EXPECT_THROW(BuildServerUrl(" ", 443), EAbort);
  EXPECT_THROW(BuildServerUrl("h", 0), EAbort);
  EXPECT_THROW(BuildServerUrl("h", 65536), EAbort);
}

TEST(KVXUrl, HostAndPort) {
  std::string host;
  int port = -1;
  // SplitHostAndPort drops the scheme and the path; a port that is not a number reads as 0.
  SplitHostAndPort("https://server.org:8443/", host, port);
  EXPECT_EQ(host, "server.org");
  EXPECT_EQ(port, 8443);
  SplitHostAndPort("server.org:x", host, port);
  EXPECT_EQ(host, "server.org");
  EXPECT_EQ(port, 0);
  // Validity needs both a scheme and a non-empty host.
  EXPECT_TRUE(IsValidHostAndPort("https://server.org"));
  EXPECT_FALSE(IsValidHostAndPort("server.org:443"));
  EXPECT_FALSE(IsValidHostAndPort("https://"));
  EXPECT_FALSE(IsValidHostAndPort("://server.org"));
}

TEST(KVXUrlBase, ParsesEveryField) {
  // The path is split at its last slash into Path and Document. An IPv6 host loses its brackets
  // and sets IPVersion to 6.
  TIdURI uri("https://user:pw@[::1]:8443/a/b/doc.html?x=1#frag");
  EXPECT_EQ(uri.Protocol, "https");
  EXPECT_EQ(uri.Username, "user");
  EXPECT_EQ(uri.Password, "pw");
  EXPECT_EQ(uri.Host, "::1");
  EXPECT_EQ(uri.IPVersion, 6);
  EXPECT_EQ(uri.Port, "8443");
  EXPECT_EQ(uri.Path, "/a/b/");
  EXPECT_EQ(uri.Document, "doc.html");
  EXPECT_EQ(uri.Params, "x=1");
  EXPECT_EQ(uri.Bookmark, "frag");

  // Backslashes before the query become slashes in Path.
  TIdURI back("http://h\\dir\\file?q=a\\b");
  EXPECT_EQ(back.Path, "/dir/");
  EXPECT_EQ(back.Document, "file");
  EXPECT_EQ(back.Params, "q=a\\b");  // backslashes in the query stay

  // Without a scheme the text is read as path, document and bookmark, and Path gets no leading
  // slash.
  TIdURI relative("dir/file#top");
  EXPECT_EQ(relative.Path, "dir/");
  EXPECT_EQ(relative.Document, "file");
  EXPECT_EQ(relative.Bookmark, "top");
}

}  // namespace
}  // namespace kvx
