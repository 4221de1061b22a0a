#pragma once
// The system's own exceptions and the silent abort. Any thread.

#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/text/KVXSprintf.h"

namespace kvx {

// Base of the system's own exceptions; every text it carries is cut to a bounded length.
class EKVXException : public std::runtime_error {
 public:
  static constexpr size_t MaxTextLength = 256;  // in UTF-16 code units, as the texts are counted

  explicit EKVXException(std::string_view msg) : std::runtime_error(LimitText(msg)) {}

  // printf-style: string arguments are limited, the format itself is not.
  template <class... Args>
  static EKVXException CreateFmt(std::string_view format, const Args&... args) {
    return EKVXException(FromFormatted{},
                         KVXVSprintf(format, fmt::make_format_args(LimitArg(args)...)));
  }

  // First 256 UTF-16 code units followed by "[...]" when longer; never splits a character.
  static std::string LimitText(std::string_view text);

 protected:
  struct FromFormatted {};
  EKVXException(FromFormatted, std::string msg) : std::runtime_error(std::move(msg)) {}

 private:
  template <class T>
  static decltype(auto) LimitArg(const T& arg) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>)
      return LimitText(std::string_view(arg));
    else
      return (arg);
  }
};

// The silent abort: unwinds the current operation; handlers that show errors stay silent for it.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// Declares a system exception that adds no behaviour of its own.
#define KVX_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
    Name(const Base& e) : Base(e) {}      \
  }

}  // namespace kvx
