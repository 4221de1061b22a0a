#include "comm/network/KVXNetworkClient.h"

#include <array>
#include <charconv>
#include <fstream>

#include <fmt/format.h>

#include "comm/network/KVXNetworkClientFactoryImpl.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {

namespace {

constexpr size_t CCreatorSlots = 128;

std::array<TNetworkClientCreator, CCreatorSlots>& Creators() {
  static std::array<TNetworkClientCreator, CCreatorSlots> creators{};
  return creators;
}

// Names of the connection query, in the order they are sent.
constexpr const char* CQueryNames[] = {"username",      "meetingid", "nickname",
                                       "contentlength", "login",     "osversion"};

bool NeedsEscape(unsigned char c) {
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

std::vector<std::string> ProcessParameters() {
  std::vector<std::string> parameters;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string parameter;
  for (bool first = true; std::getline(in, parameter, '\0'); first = false)
    if (!first) parameters.push_back(parameter);
  return parameters;
}

}  // namespace

void SetNetworkClientCreator(TKVXNetworkLayer ANetworkLayer, TNetworkClientCreator ACreator) {
  Creators()[static_cast<size_t>(ANetworkLayer) & (CCreatorSlots - 1)] = ACreator;
}

TNetworkClientCreator GetNetworkClientCreator(TKVXNetworkLayer ANetworkLayer) {
  return Creators()[static_cast<size_t>(ANetworkLayer) & (CCreatorSlots - 1)];
}

TKVXPtr<IKVXNetworkClientFactory> NewNetworkClientFactory() {
  return MakeKVX<TKVXNetworkClientFactory>();
}

std::string NetworkLayerToString(TKVXNetworkLayer ANetworkLayer) {
  switch (ANetworkLayer) {
    case TKVXNetworkLayer::nlAuto:
      return "nlAuto";
    case TKVXNetworkLayer::nlHTTP1:
      return "nlHTTP1";
    case TKVXNetworkLayer::nlWebSocket:
      return "nlWebSocket";
    case TKVXNetworkLayer::nlQuic:
      return "nlQuic";
    case TKVXNetworkLayer::nlTCP:
      return "nlTCP";
    case TKVXNetworkLayer::nlMux:
      return "nlMux";
  }
  return std::to_string(int(ANetworkLayer));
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
    query += query.empty() ? '?' : '&';
    query += AName;
    query += '=';
    query += EncodeConnectionQueryValue(AValue);
  };
  for (const char* name : CQueryNames)
    if (AParams && AParams->ContainsParam(name))
      append(name, VariantToText(AParams->GetParam(name)));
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
  return (ec == std::errc() && end == text.data() + text.size()) ? port : 0;
}

TKVXPtr<IKVXProperties> CommandLineToProperties(const std::vector<std::string>& AParameters) {
  TKVXPtr<IKVXProperties> properties = NewProperties();
  for (const std::string& parameter : AParameters) {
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

TKVXPtr<IKVXProperties> CommandLineToProperties() {
  return CommandLineToProperties(ProcessParameters());
}

}  // namespace kvx
