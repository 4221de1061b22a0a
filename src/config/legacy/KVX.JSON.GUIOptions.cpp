/*
 * Converts GUI options objects to and from their JSON text. Deserialize parses the text, and
 * FromJson builds a fresh object after checking the type of each optional member. Serialize writes
 * both members in a fixed order. Clone makes its copy by serializing and parsing again.
 */
#include "config/legacy/KVX.JSON.GUIOptions.h"

#include <nlohmann/json.hpp>

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {

namespace {

constexpr const char* KeyDontShow = "dontShowMeetingWizard";
constexpr const char* KeyFullname = "wizardfullname";

// nlohmann::ordered_json keeps the members in the order written.
nlohmann::ordered_json ToJson(const TKVXPtr<IKVXGUIOptions>& AOptions) {
  nlohmann::ordered_json j;
  j[KeyDontShow] = AOptions->GetDontShowMeetingWizard();
  j[KeyFullname] = AOptions->GetMeetingSetupFullname();
  return j;
}

TKVXPtr<TKVXJSonGUIOptions> FromJson(const nlohmann::json& j) {
  // A JSON value that is not an object, such as [] or true, is rejected.
  if (!j.is_object()) throw EKVXGUIOptionsError("GUI options are not a JSON object");
  auto result = MakeKVX<TKVXJSonGUIOptions>();
  // A missing member keeps its default; members with other names are ignored.
  if (auto it = j.find(KeyDontShow); it != j.end()) {
    if (!it->is_boolean()) throw EKVXGUIOptionsError("\"dontShowMeetingWizard\" is not a Boolean");
    result->SetDontShowMeetingWizard(it->get<bool>());
  }
  if (auto it = j.find(KeyFullname); it != j.end()) {
    if (!it->is_string()) throw EKVXGUIOptionsError("\"wizardfullname\" is not a string");
    result->SetMeetingSetupFullname(it->get<std::string>());
  }
  return result;
}

}  // namespace

TKVXPtr<IKVXGUIOptions> TKVXJSonGUIOptions::Deserialize(const std::string& AText) {
  // The empty text is taken as the defaults and never parsed.
  if (AText.empty()) return MakeKVX<TKVXJSonGUIOptions>();
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(AText);
  } catch (const nlohmann::json::exception& e) {
    // Parse errors are turned into EKVXGUIOptionsError, so callers handle one exception type.
    throw EKVXGUIOptionsError(std::string("Invalid GUI options: ") + e.what());
  }
  return FromJson(j);
}

std::string TKVXJSonGUIOptions::Serialize(const TKVXPtr<IKVXGUIOptions>& AOptions) {
  if (!AOptions) return ToJson(MakeKVX<TKVXJSonGUIOptions>()).dump();
  // Only this class can be serialized; any other implementation of the interface raises.
  if (!dynamic_cast<TKVXJSonGUIOptions*>(AOptions.get())) throw EKVXInvalidCast(SInvalidCast);
  // Characters outside ASCII stay unescaped; invalid UTF-8 is replaced rather than raising.
  return ToJson(AOptions).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void TKVXJSonGUIOptions::Assign(const TKVXPtr<IKVXGUIOptions>& ASource) {
  if (!ASource) return;
  FDontShowMeetingWizard = ASource->GetDontShowMeetingWizard();
  FMeetingSetupFullname = ASource->GetMeetingSetupFullname();
}

TKVXPtr<IKVXCloneable> TKVXJSonGUIOptions::Clone() {
  // Through the JSON form, so the copy holds exactly what survives it.
  const auto text = Serialize(TKVXPtr<IKVXGUIOptions>(this));
  return TKVXPtr<IKVXCloneable>(FromJson(nlohmann::json::parse(text)));
}

}  // namespace kvx
