/*
 * Keeps header fields as an ordered list of name/value pairs. Each lookup scans the whole list and
 * compares names ignoring ASCII case, so repeated fields all survive and are read back in arrival
 * order. Set is Remove followed by Add, so a replaced field moves to the end of the list.
 */
#include "comm/http/KVXHttpHeaders.h"

#include <algorithm>

#include "foundation/text/KVXStrUtils.h"

namespace kvx {

std::string TKVXHttpHeaders::Values(std::string_view AName) const {
  for (const auto& [name, value] : FFields)
    if (SameTextAscii(name, AName)) return value;
  return {};
}

std::vector<std::string> TKVXHttpHeaders::AllValues(std::string_view AName) const {
  std::vector<std::string> result;
  for (const auto& [name, value] : FFields)
    if (SameTextAscii(name, AName)) result.push_back(value);
  return result;
}

bool TKVXHttpHeaders::Has(std::string_view AName) const {
  return std::any_of(FFields.begin(), FFields.end(),
                     [&](const TField& f) { return SameTextAscii(f.first, AName); });
}

void TKVXHttpHeaders::Set(std::string_view AName, std::string_view AValue) {
  // Removing first means that setting "content-type" also drops an earlier "Content-Type". An
  // empty value then adds nothing back.
  Remove(AName);
  if (!AValue.empty()) Add(AName, AValue);
}

void TKVXHttpHeaders::Add(std::string_view AName, std::string_view AValue) {
  FFields.emplace_back(std::string(AName), std::string(AValue));
}

void TKVXHttpHeaders::Remove(std::string_view AName) {
  std::erase_if(FFields, [&](const TField& f) { return SameTextAscii(f.first, AName); });
}

std::string TKVXHttpHeaders::Text() const {
  std::string result;
  for (const auto& [name, value] : FFields) {
    // CR LF goes only between fields, so the text has no trailing line break and an empty list
    // gives an empty string.
    if (!result.empty()) result += "\r\n";
    result += name + ": " + value;
  }
  return result;
}

}  // namespace kvx
