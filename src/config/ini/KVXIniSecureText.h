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
  TKVXIniSecureText(TKVXIniSecureText&& o) noexcept
      : FText(std::move(o.FText)), FUndecodable(std::move(o.FUndecodable)) {
    o.Wipe();
  }
  TKVXIniSecureText& operator=(const TKVXIniSecureText& o) {
    if (this != &o) {
      Wipe();
      FText = o.FText;
      FUndecodable = o.FUndecodable;
    }
    return *this;
  }
  TKVXIniSecureText& operator=(TKVXIniSecureText&& o) noexcept {
    if (this != &o) {
      Wipe();
      FText = std::move(o.FText);
      FUndecodable = std::move(o.FUndecodable);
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
  // An empty value that carries a stored form this user cannot turn back (made under another
  // key, or damaged): it is written again as it was until a new value replaces it.
  static TKVXIniSecureText Undecodable(std::string_view AStoredForm) {
    TKVXIniSecureText r;
    r.FUndecodable.assign(AStoredForm);
    return r;
  }
  std::string ToString() const { return FText; }
  bool IsEmpty() const { return FText.empty(); }
  const std::string& UndecodableForm() const { return FUndecodable; }
  friend bool operator==(const TKVXIniSecureText& a, const TKVXIniSecureText& b) {
    return a.FText == b.FText && a.FUndecodable == b.FUndecodable;
  }

 private:
  void Wipe() noexcept {
    std::fill(FText.begin(), FText.end(), '$');
    FText.clear();
    FUndecodable.clear();
  }
  std::string FText;
  std::string FUndecodable;
};

}  // namespace kvx
