#pragma once
// The value type of the secret keys of config.ini (passwords) and the few operations the
// configuration engine needs of it. Any thread.

#include <algorithm>
#include <string>
#include <string_view>

namespace kvx {

// A secret text whose storage is overwritten when it goes out of use.
class TKVXIniSecureText {
 public:
  TKVXIniSecureText() = default;
  TKVXIniSecureText(const TKVXIniSecureText&) = default;
  TKVXIniSecureText(TKVXIniSecureText&& o) noexcept : FText(std::move(o.FText)) { o.Wipe(); }
  TKVXIniSecureText& operator=(const TKVXIniSecureText& o) {
    if (this != &o) {
      Wipe();
      FText = o.FText;
    }
    return *this;
  }
  TKVXIniSecureText& operator=(TKVXIniSecureText&& o) noexcept {
    if (this != &o) {
      Wipe();
      FText = std::move(o.FText);
      o.Wipe();
    }
    return *this;
  }
  ~TKVXIniSecureText() { Wipe(); }

  static TKVXIniSecureText FromString(std::string_view AText) {
    TKVXIniSecureText r;
    r.FText.assign(AText);
    return r;
  }
  std::string ToString() const { return FText; }
  bool IsEmpty() const { return FText.empty(); }
  friend bool operator==(const TKVXIniSecureText& a, const TKVXIniSecureText& b) {
    return a.FText == b.FText;
  }

 private:
  void Wipe() noexcept {
    std::fill(FText.begin(), FText.end(), '$');
    FText.clear();
  }
  std::string FText;
};

}  // namespace kvx
