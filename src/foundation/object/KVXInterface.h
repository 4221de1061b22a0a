#pragma once
// The object model: reference-counted interfaces, the one smart pointer, identities and queries.
// Any thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace kvx {

// A 128-bit interface identity, written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct TKVXGuid {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};

  // Parses the braced text form at compile time; a malformed text does not compile.
  static consteval TKVXGuid FromString(const char* s) {
    TKVXGuid g;
    auto hex = [](char c) -> unsigned {
      if (c >= '0' && c <= '9') return unsigned(c - '0');
      if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
      if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
      throw "bad guid digit";
    };
    auto rd = [&](int pos, int digits) -> uint32_t {
      uint32_t v = 0;
      for (int i = 0; i < digits; ++i) v = (v << 4) | hex(s[pos + i]);
      return v;
    };
    if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
      throw "bad guid layout";
    g.D1 = rd(1, 8);
    g.D2 = uint16_t(rd(10, 4));
    g.D3 = uint16_t(rd(15, 4));
    g.D4[0] = uint8_t(rd(20, 2));
    g.D4[1] = uint8_t(rd(22, 2));
    for (int i = 0; i < 6; ++i) g.D4[2 + i] = uint8_t(rd(25 + 2 * i, 2));
    return g;
  }

  std::string ToString() const;  // upper-case braced form
  bool IsEmpty() const { return *this == TKVXGuid{}; }
  friend constexpr bool operator==(const TKVXGuid& a, const TKVXGuid& b) {
    if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.D4[i] != b.D4[i]) return false;
    return true;
  }
};

struct TKVXGuidHash {
  size_t operator()(const TKVXGuid& g) const noexcept;
};

#define KVX_GUID(text) ::kvx::TKVXGuid::FromString(text)

// Root of every interface. Interfaces derive virtually from it, so an object has exactly one
// IKVXInterface sub-object whatever interfaces it implements: that address is its identity.
class IKVXInterface {
 public:
  virtual int32_t _AddRef() noexcept = 0;
  virtual int32_t _Release() noexcept = 0;

 protected:
  virtual ~IKVXInterface() = default;
};

// Intrusive smart pointer for interfaces and objects that implement IKVXInterface.
template <class T>
class TKVXPtr {
 public:
  using element_type = T;

  TKVXPtr() noexcept = default;
  TKVXPtr(std::nullptr_t) noexcept {}
  // Takes a new counted reference on p.
  explicit TKVXPtr(T* p) noexcept : FPtr(p) { AddRef(); }
  TKVXPtr(const TKVXPtr& other) noexcept : FPtr(other.FPtr) { AddRef(); }
  TKVXPtr(TKVXPtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TKVXPtr(const TKVXPtr<U>& other) noexcept : FPtr(other.get()) {
    AddRef();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TKVXPtr(TKVXPtr<U>&& other) noexcept : FPtr(other.Detach()) {}
  ~TKVXPtr() { Release(); }

  TKVXPtr& operator=(const TKVXPtr& other) noexcept {
    TKVXPtr(other).Swap(*this);
    return *this;
  }
  TKVXPtr& operator=(TKVXPtr&& other) noexcept {
    TKVXPtr(std::move(other)).Swap(*this);
    return *this;
  }
  TKVXPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  // Wraps a reference the caller already counted (the construction reference of a new object).
  static TKVXPtr Adopt(T* p) noexcept {
    TKVXPtr r;
    r.FPtr = p;
    return r;
  }
  // Gives up the reference without releasing it.
  T* Detach() noexcept { return std::exchange(FPtr, nullptr); }

  void Reset() noexcept { TKVXPtr().Swap(*this); }
  void Swap(TKVXPtr& other) noexcept { std::swap(FPtr, other.FPtr); }

  T* get() const noexcept { return FPtr; }
  T* operator->() const noexcept { return FPtr; }
  T& operator*() const noexcept { return *FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }

 private:
  void AddRef() noexcept {
    if (FPtr) static_cast<IKVXInterface*>(FPtr)->_AddRef();
  }
  void Release() noexcept {
    if (FPtr) static_cast<IKVXInterface*>(std::exchange(FPtr, nullptr))->_Release();
  }

  T* FPtr = nullptr;
};

// Object identity: the address of the one IKVXInterface sub-object (nullptr for none).
template <class T>
inline const IKVXInterface* Identity(const T* p) noexcept {
  return p ? static_cast<const IKVXInterface*>(p) : nullptr;
}
template <class T>
inline const IKVXInterface* Identity(const TKVXPtr<T>& p) noexcept {
  return Identity(p.get());
}

template <class A, class B>
inline bool operator==(const TKVXPtr<A>& a, const TKVXPtr<B>& b) noexcept {
  return Identity(a) == Identity(b);
}
template <class A>
inline bool operator==(const TKVXPtr<A>& a, std::nullptr_t) noexcept {
  return !a;
}

// "Does it support X": the interface query of the system.
template <class X, class T>
inline TKVXPtr<X> Supports(T* obj) noexcept {
  if (!obj) return {};
  return TKVXPtr<X>(dynamic_cast<X*>(obj));
}
template <class X, class T>
inline TKVXPtr<X> Supports(const TKVXPtr<T>& obj) noexcept {
  return Supports<X>(obj.get());
}
template <class X, class T>
inline bool Supports(const TKVXPtr<T>& obj, TKVXPtr<X>& out) noexcept {
  out = Supports<X>(obj.get());
  return bool(out);
}

// The plain reference-counted object. A new object starts with the construction reference
// (count 1), so its constructor may hand `this` out; MakeKVX passes that reference to the caller.
class TKVXInterfacedObject : public virtual IKVXInterface {
 public:
  int32_t _AddRef() noexcept override {
    return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  int32_t _Release() noexcept override {
    const int32_t now = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (now == 0) delete this;
    return now;
  }
  int32_t RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

  TKVXInterfacedObject(const TKVXInterfacedObject&) = delete;
  TKVXInterfacedObject& operator=(const TKVXInterfacedObject&) = delete;

 protected:
  TKVXInterfacedObject() = default;
  ~TKVXInterfacedObject() override = default;

  std::atomic<int32_t> FRefCount{1};
};

// Creates an object and hands its construction reference to the returned pointer.
template <class T, class... Args>
inline TKVXPtr<T> MakeKVX(Args&&... args) {
  return TKVXPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

}  // namespace kvx
