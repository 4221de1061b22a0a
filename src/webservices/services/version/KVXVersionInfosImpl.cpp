/*
 * Turns the server's plain-text version answer into TKVXVersionInfosValues, and copies part of one
 * version-infos object into another. ParseVersionAnswer first reads every line into a
 * name-to-value map and then looks names up in it. A URL field comes either from a relative path
 * on the server host or from an absolute URL whose host is replaced by the server's. The protocol
 * is split into three numbers, and a flag is true only for "1".
 */
#include "webservices/services/version/KVXVersionInfosImpl.h"

#include <charconv>
#include <map>

#include "foundation/text/KVXStrUtils.h"
#include "foundation/text/KVXUrlBase.h"
#include "webservices/soap/KVXSoapTypes.h"

namespace kvx {
namespace {

// A protocol part; 0 when it is no number or out of AMax.
unsigned Part(std::string_view AText, unsigned AMax) {
  // from_chars reads digits only, so trailing text, a sign, an empty part or a value above AMax
  // all give 0. Example: with AMax 255, "12" gives 12, "300" gives 0 and "1a" gives 0.
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), v);
  if (AText.empty() || ec != std::errc() || end != AText.data() + AText.size() || v > AMax)
    return 0;
  return v;
}

// Keeps every part of AURL but its host, which becomes HostForURL(AHost). A missing protocol
// leaves out "://", and a missing user, port, query or fragment leaves out its separator.
std::string ComposeWithHost(const std::string& AURL, const std::string& AHost) {
  TIdURI uri(AURL);
  std::string out = uri.Protocol.empty() ? std::string() : uri.Protocol + "://";
  if (!uri.Username.empty())
    out += uri.Username + (uri.Password.empty() ? "" : ":" + uri.Password) + "@";
  out += HostForURL(AHost);
  if (!uri.Port.empty()) out += ":" + uri.Port;
  out += uri.Path + uri.Document;
  if (!uri.Params.empty()) out += "?" + uri.Params;
  if (!uri.Bookmark.empty()) out += "#" + uri.Bookmark;
  return out;
}

}  // namespace

// Fields not copied here keep their current values.
void TKVXVersionInfosImpl::Assign(const TKVXPtr<IKVXVersionInfos>& AVersionInfos) {
  if (!AVersionInfos) return;
  F.ProtocolVersion = AVersionInfos->GetProtocolVersion();
  F.UpdPath = AVersionInfos->GetUpdPath();
  F.InstallerUrl = AVersionInfos->GetInstallerUrl();
  F.HelpPath = AVersionInfos->GetHelpPath();
  F.ServerName = AVersionInfos->GetServerName();
  F.PinCodeEnabled = AVersionInfos->GetPinCodeEnabled();
  F.FreeRegistrationEnabled = AVersionInfos->GetFreeRegistrationEnabled();
}

TKVXVersionInfosValues ParseVersionAnswer(const std::string& AAnswer,
                                          const std::string& AServerHost) {
  // std::less<> lets the lambdas below look names up by string_view without building a string.
  std::map<std::string, std::string, std::less<>> values;
  size_t start = 0;
  while (start < AAnswer.size()) {
    size_t end = AAnswer.find('\n', start);
    if (end == std::string::npos) end = AAnswer.size();
    std::string_view line(AAnswer.data() + start, end - start);
    // Drops one CR left by a CRLF line end, so a value does not end in that CR.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Splits at the first '=', so "a=b=c" gives name "a" and value "b=c"; a line with no '=' is
    // skipped.
    const size_t eq = line.find('=');
    // The first of two lines of one name counts.
    if (eq != std::string_view::npos)
      values.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    start = end + 1;
  }
  auto value = [&](std::string_view AName) {
    auto it = values.find(AName);
    return it == values.end() ? std::string() : it->second;
  };
  auto has = [&](std::string_view AName) { return values.find(AName) != values.end(); };
  auto url = [&](std::string_view ARelative, std::string_view AAbsolute,
                 std::string_view ASuffix) -> std::string {
    if (has(ARelative)) {
      std::string path = value(ARelative);
      if (path.empty() || path[0] != '/') path.insert(0, "/");
      return "https://" + HostForURL(AServerHost) + path + std::string(ASuffix);
    }
    if (has(AAbsolute)) return ComposeWithHost(value(AAbsolute), AServerHost);
    return {};
  };

  TKVXVersionInfosValues v;
  v.UpdPath = url("updateRelativePath", "updPath", "");
  v.InstallerUrl = url("installRelativePath", "installerUrl", "VarnelClientKVX.exe");
  v.CustomThemeUrl = url("customThemeRelativePath", "customThemeUrl", "");
  const std::string protocol = value("protocol");
  std::vector<std::string_view> parts;
  for (size_t s = 0;;) {
    const size_t dot = protocol.find('.', s);
    parts.push_back(std::string_view(protocol).substr(s, dot - s));
    if (dot == std::string::npos) break;
    s = dot + 1;
  }
  // Any count of parts other than three leaves the default version. A part out of range becomes 0,
  // so "1.70000.2" gives 1, 0, 2.
  if (parts.size() == 3)
    v.ProtocolVersion =
        TKVXProtocolVersion(uint8_t(Part(parts[0], 255)), uint16_t(Part(parts[1], 65535)),
                            uint16_t(Part(parts[2], 65535)));
  const std::string otp = value("otp");
  // With no "otp" line or an empty one, OTPEnabled stays false, TOTPLength stays 0 and
  // "totplength" is not read.
  if (!otp.empty()) {
    const int64_t on = soap_detail::ParseInt(otp, INT32_MIN, INT32_MAX);
    v.OTPEnabled = on != 0;
    v.TOTPLength = int32_t(soap_detail::ParseInt(value("totplength"), INT32_MIN, INT32_MAX));
  }
  // Only the exact text "1" counts as true; "true" or "01" give false.
  v.DelegateAuth = value("delegate") == "1";
  v.PinCodeEnabled = value("pinCode") == "1";
  v.FreeRegistrationEnabled = value("freeRegistration") == "1";
  v.HelpPath = value("helpPath");
  v.CustomThemeSig = value("customThemeSig");
  v.SupportPath = value("supportPath");
  v.ServerName = value("serverName");
  v.SsoCustomText = value("ssoCustomText");
  v.SsoUrl = TrimSpaceTabCrLf(value("ssoUrl"));
  return v;
}

}  // namespace kvx
