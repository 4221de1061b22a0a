#include "foundation/text/KVXSprintf.h"

#include <deque>
#include <functional>

#include <fmt/args.h>
#include <fmt/format.h>
#include <fmt/printf.h>

namespace kvx {
namespace {

// Hands each argument on with the type it was packed with, which is what printf's conversions
// depend on (%x of a negative int and of a negative long long differ).
class TPrintfArgCopier {
 public:
  TPrintfArgCopier(fmt::dynamic_format_arg_store<fmt::printf_context>& AStore,
                   std::deque<const char*>& ACStrings)
      : FStore(AStore), FCStrings(ACStrings) {}

  void operator()(fmt::monostate) {}
  // A C string stays one ("(null)" for a null one), so the store must not copy it to a string.
  void operator()(const char* AText) {
    FCStrings.push_back(AText);
    FStore.push_back(std::cref(FCStrings.back()));
  }
  void operator()(fmt::basic_format_arg<fmt::format_context>::handle AHandle) {
    // A type with its own formatter: its "{}" text, as fmt::sprintf prints it.
    fmt::memory_buffer text;
    fmt::format_parse_context parse({});
    fmt::format_context context(fmt::appender(text), {});
    AHandle.format(parse, context);
    FStore.push_back(fmt::to_string(text));
  }
  template <class T>
  void operator()(T AValue) {
    FStore.push_back(AValue);
  }

 private:
  fmt::dynamic_format_arg_store<fmt::printf_context>& FStore;
  std::deque<const char*>& FCStrings;
};

}  // namespace

std::string KVXVSprintf(std::string_view AFormat, fmt::format_args AArgs) {
  fmt::dynamic_format_arg_store<fmt::printf_context> store;
  std::deque<const char*> cstrings;
  TPrintfArgCopier copier(store, cstrings);
  for (int i = 0;; ++i) {
    const auto arg = AArgs.get(i);
    if (!arg) break;
    fmt::visit_format_arg(copier, arg);
  }
  return fmt::vsprintf(fmt::string_view(AFormat.data(), AFormat.size()),
                       fmt::basic_format_args<fmt::printf_context>(store));
}

}  // namespace kvx
