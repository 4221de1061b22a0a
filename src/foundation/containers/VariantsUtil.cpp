/*
 * Converts a call value to an interface, a 64-bit integer, a Boolean or text; each returns a
 * neutral value (empty, 0, false or "") for kinds it does not handle instead of throwing.
 */
#include "foundation/containers/VariantsUtil.h"

#include <fmt/format.h>

namespace kvx {

TKVXPtr<IKVXInterface> VariantToInterface(const TKVXCallValue& AValue) {
  if (auto p = std::get_if<TKVXPtr<IKVXInterface>>(&AValue)) return *p;
  return {};
}

int64_t VariantToInt64(const TKVXCallValue& AValue) {
  // Both integer widths widen to 64 bits; doubles and strings fall through to 0, so 3.7 and "12"
  // both give 0.
  if (auto p = std::get_if<int32_t>(&AValue)) return *p;
  if (auto p = std::get_if<int64_t>(&AValue)) return *p;
  if (auto p = std::get_if<bool>(&AValue)) return *p ? 1 : 0;
  return 0;
}

bool VariantToBool(const TKVXCallValue& AValue) {
  if (auto p = std::get_if<bool>(&AValue)) return *p;
  // Non-Boolean kinds go through VariantToInt64, so a double such as 0.5 gives false.
  return VariantToInt64(AValue) != 0;
}

std::string VariantToString(const TKVXCallValue& AValue) {
  struct TVisitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(int32_t v) const { return fmt::format("{}", v); }
    std::string operator()(int64_t v) const { return fmt::format("{}", v); }
    std::string operator()(double v) const { return fmt::format("{}", v); }
    std::string operator()(const std::string& s) const { return s; }
    // Interfaces have no text form here and yield an empty string.
    std::string operator()(const TKVXPtr<IKVXInterface>&) const { return {}; }
  };
  return std::visit(TVisitor{}, AValue);
}

}  // namespace kvx
