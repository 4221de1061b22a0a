#pragma once
// An owned file descriptor, closed when it goes. Move-only; one thread at a time.

#include <unistd.h>

#include <utility>

namespace kvx {

class TKVXUniqueFd {
 public:
  TKVXUniqueFd() = default;
  explicit TKVXUniqueFd(int AFd) noexcept : FFd(AFd) {}
  TKVXUniqueFd(TKVXUniqueFd&& AOther) noexcept : FFd(AOther.Release()) {}
  TKVXUniqueFd& operator=(TKVXUniqueFd&& AOther) noexcept {
    Reset(AOther.Release());
    return *this;
  }
  ~TKVXUniqueFd() { Reset(); }

  int Get() const noexcept { return FFd; }
  explicit operator bool() const noexcept { return FFd >= 0; }
  int Release() noexcept { return std::exchange(FFd, -1); }
  void Reset(int AFd = -1) noexcept {
    if (FFd >= 0) ::close(FFd);
    FFd = AFd;
  }
  // Closes now and returns what close returned (its error matters after writes).
  int Close() noexcept { return FFd >= 0 ? ::close(Release()) : 0; }

 private:
  int FFd = -1;
};

}  // namespace kvx
