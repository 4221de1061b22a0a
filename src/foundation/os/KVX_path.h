#pragma once
// A path value with the join of the platform: a / b puts one separator between the two, and a
// rooted b replaces a. a + b appends b unchanged. Value type; any thread.

#include <string>
#include <string_view>

namespace kvx {

constexpr char PathDelim = '/';

struct _path {
  std::string FDir;

  _path() = default;
  _path(std::string ADir) : FDir(std::move(ADir)) {}
  _path(const char* ADir) : FDir(ADir) {}

  operator const std::string&() const { return FDir; }
  const std::string& str() const { return FDir; }

  friend _path operator/(const _path& A, std::string_view B) {
    if (!B.empty() && B.front() == PathDelim) return _path(std::string(B));
    if (A.FDir.empty()) return _path(std::string(B));
    std::string joined = A.FDir;
    if (joined.back() != PathDelim) joined += PathDelim;
    joined += B;
    return _path(std::move(joined));
  }
  friend _path operator+(const _path& A, std::string_view B) {
    return _path(A.FDir + std::string(B));
  }
  friend bool operator==(const _path& A, const _path& B) { return A.FDir == B.FDir; }
};

}  // namespace kvx
