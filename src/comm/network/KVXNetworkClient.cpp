/*
 * Holds what the network clients share: a fixed table of creators indexed by layer, lookups in
 * CNetworkLayerTexts, the escaping and assembly of the connection query, and the parsing of the
 * port and of launch parameters into a property bag.
 */
#include "comm/network/KVXNetworkClient.h"

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "comm/network/KVXNetworkClientFactoryImpl.h"
#include "foundation/containers/KVXProperties.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {

namespace {

constexpr size_t CCreatorSlots = 128;

std::array<TNetworkClientCreator, CCreatorSlots>& Creators() {
  // A function-local static, built on the first call, so the table exists whichever unit registers
  // first.
  static std::array<TNetworkClientCreator, CCreatorSlots> creators{};
  return creators;
}

// Names of the connection query, in the order they are sent.
constexpr const char* CQueryNames[] = {"username",      "meetingid", "nickname",
                                       "contentlength", "login",     "osversion"};

bool NeedsEscape(unsigned char c) {
  // Every byte below "!" (space and control bytes) and above "~" (DEL and every byte from 0x80,
  // and so each byte of a multi-byte UTF-8 character) is escaped.
  if (c < '!' || c > '~') return true;
  switch (c) {
    case '"':
    case '#':
    case '\'':
    case '+':
    case '<':
    case '>':
    case '%':
    case '&':
    case '=':
      return true;
    default:
      return false;
  }
}

bool IsBlank(const std::string& AText) {
  for (const unsigned char c : AText)
    if (c > ' ') return false;
  return true;
}

}  // namespace

void SetNetworkClientCreator(TKVXNetworkLayer ANetworkLayer, TNetworkClientCreator ACreator) {
  // The mask keeps the low 7 bits; because the enumeration is uint8_t, an ordinal of 130 shares
  // slot 2 with nlWebSocket.
  Creators()[static_cast<size_t>(ANetworkLayer) & (CCreatorSlots - 1)] = ACreator;
}

TNetworkClientCreator GetNetworkClientCreator(TKVXNetworkLayer ANetworkLayer) {
  return Creators()[static_cast<size_t>(ANetworkLayer) & (CCreatorSlots - 1)];
}

TKVXPtr<IKVXNetworkClientFactory> NewNetworkClientFactory() {
  return MakeKVX<TKVXNetworkClientFactory>();
}

const TKVXNetworkLayerText* FindNetworkLayerText(TKVXNetworkLayer ANetworkLayer) {
  for (const TKVXNetworkLayerText& row : CNetworkLayerTexts)
    if (row.Layer == ANetworkLayer) return &row;
  return nullptr;
}

std::optional<TKVXNetworkLayer> NetworkLayerFromConfigText(std::string_view AText) {
  for (const TKVXNetworkLayerText& row : CNetworkLayerTexts)
    if (row.ConfigText && SameTextAscii(AText, row.ConfigText)) return row.Layer;
  return std::nullopt;
}

std::string NetworkLayerToString(TKVXNetworkLayer ANetworkLayer) {
  const TKVXNetworkLayerText* row = FindNetworkLayerText(ANetworkLayer);
  return row ? row->EnumName : std::to_string(int(ANetworkLayer));
}

std::string NetworkLayerToConfigText(TKVXNetworkLayer ANetworkLayer) {
  const TKVXNetworkLayerText* row = FindNetworkLayerText(ANetworkLayer);
  return row && row->ConfigText ? row->ConfigText : "";
}

std::string NetworkLayerQueryText(TKVXNetworkLayer ANetworkLayer) {
  const TKVXNetworkLayerText* row = FindNetworkLayerText(ANetworkLayer);
  return row && row->QueryText ? row->QueryText : "";
}

std::string NetworkLayerDisplayName(TKVXNetworkLayer ANetworkLayer) {
  const TKVXNetworkLayerText* row = FindNetworkLayerText(ANetworkLayer);
  return row && row->DisplayName ? row->DisplayName : "";
}

std::string EncodeConnectionQueryValue(const std::string& AValue) {
  std::string encoded;
  encoded.reserve(AValue.size());
  for (const unsigned char c : AValue) {
    if (NeedsEscape(c))
      encoded += fmt::format("%{:02X}", c);
    else
      encoded += char(c);
  }
  return encoded;
}

std::string BuildConnectionQuery(const TKVXPtr<IKVXProperties>& AParams,
                                 const std::string& ALayerName) {
  std::string query;
  auto append = [&query](const std::string& AName, const std::string& AValue) {
    // The first pair opens with "?" and every later one with "&".
    query += query.empty() ? '?' : '&';
    query += AName;
    query += '=';
    query += EncodeConnectionQueryValue(AValue);
  };
  for (const char* name : CQueryNames)
    if (AParams && AParams->ContainsParam(name))
      append(name, VariantToText(AParams->GetParam(name)));
  // An existing transportlayer value is kept and the layer is appended: "QUIC" with ALayerName
  // "Https" gives "transportlayer=QUIC%20%3D%3E%20Https", with the space, "=" and ">" escaped.
  if (AParams && AParams->ContainsParam("transportlayer"))
    append("transportlayer",
           VariantToText(AParams->GetParam("transportlayer")) + " => " + ALayerName);
  else
    append("transportlayer", ALayerName);
  return query;
}

int ConnectionPortParam(const TKVXPtr<IKVXProperties>& AParams, int ADefault) {
  if (!AParams || !AParams->ContainsParam("port")) return ADefault;
  std::string text;
  try {
    text = VariantToText(AParams->GetParam("port"));
  } catch (const EKVXException&) {
    return 0;  // null or an interface
  }
  int port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be the number: "443" gives 443, while "443x", " 443", "+443" or a value
  // beyond int give 0; "-1" parses as -1.
  return (ec == std::errc() && end == text.data() + text.size()) ? port : 0;
}

TKVXPtr<IKVXProperties> CommandLineToProperties(const std::vector<std::string>& AParameters) {
  TKVXPtr<IKVXProperties> properties = NewProperties();
  for (const std::string& parameter : AParameters) {
    // A parameter is blank when every character is a space or a control byte, so "  " is skipped.
    if (IsBlank(parameter)) continue;
    const size_t equals = parameter.find('=');
    if (equals == std::string::npos)
      properties->SetParam(parameter, parameter);
    else if (equals == 0 || IsBlank(parameter.substr(0, equals)))
      properties->SetParam(parameter, parameter.substr(equals + 1));
    else
      properties->SetParam(parameter.substr(0, equals), parameter.substr(equals + 1));
  }
  return properties;
}

}  // namespace kvx
