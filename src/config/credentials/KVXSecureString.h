#pragma once
// The value type in which passwords, tokens and keys travel: bytes (normally UTF-8 text) that
// are overwritten when their last holder lets go. Copies share one buffer; a buffer is written
// only while it is being built, never once it is shared, and it is wiped by its last holder.
// Input comes in by copy, or by move, in which case the given text is overwritten as well.
// Any thread: the buffer's holder count is atomic; one value is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

// A buffer that zeroes its bytes when it is destroyed.
struct TKVXSecureBytes {
  TKVXBytes Bytes;
  explicit TKVXSecureBytes(TKVXBytes ABytes) : Bytes(std::move(ABytes)) {}
  ~TKVXSecureBytes();
  TKVXSecureBytes(const TKVXSecureBytes&) = delete;
  TKVXSecureBytes& operator=(const TKVXSecureBytes&) = delete;
};

class TKVXSecureString {
 public:
  TKVXSecureString() = default;
  TKVXSecureString(const TKVXSecureString&) = default;
  TKVXSecureString(TKVXSecureString&&) noexcept = default;
  TKVXSecureString& operator=(const TKVXSecureString&) = default;
  TKVXSecureString& operator=(TKVXSecureString&&) noexcept = default;
  ~TKVXSecureString() = default;

  // Copies the text; the caller's text is left as it is.
  static TKVXSecureString FromString(std::string_view AText);
  static TKVXSecureString FromString(const char* AText) {
    return FromString(std::string_view(AText));
  }
  static TKVXSecureString FromString(const std::string& AText) {
    return FromString(std::string_view(AText));
  }
  // Takes the text over: it is copied, then its storage is overwritten with '$'.
  static TKVXSecureString FromString(std::string&& AText);
  // The text, as a new string the caller must Wipe.
  std::string ToString() const;

  static TKVXSecureString FromRawByteString(std::string_view ARaw) { return FromString(ARaw); }
  std::string ToRawByteString() const { return ToString(); }

  // Takes the array over (its storage becomes the buffer), or copies it.
  static TKVXSecureString FromBytes(TKVXBytes&& ABytes);
  static TKVXSecureString FromBytes(const TKVXBytes& ABytes);
  static TKVXSecureString FromBytes(const void* AData, size_t ALength);
  TKVXBytes ToBytes() const;

  // The first byte, nullptr for an empty value.
  const uint8_t* Data() const;
  size_t Length() const { return FBuffer ? FBuffer->Bytes.size() : 0; }
  bool IsEmpty() const { return Length() == 0; }
  std::string_view View() const;
  // Resizes into a new buffer of its own (new bytes are zero); the old one is let go.
  void SetLength(size_t ALength);

  // Takes AOther's buffer; the old one is wiped when this was its last holder.
  void Assign(const TKVXSecureString& AOther) { FBuffer = AOther.FBuffer; }
  // Lets go of the buffer, wiping it when this was its last holder.
  void Finalize() { FBuffer.reset(); }
  // Tests only: how many values share the buffer.
  long BufferUseCount() const { return FBuffer.use_count(); }

  bool Equal(std::string_view AText) const;
  bool NotEqual(std::string_view AText) const { return !Equal(AText); }
  bool StartsWith(std::string_view APrefix, bool AIgnoreCase = false) const;
  friend bool operator==(const TKVXSecureString& a, const TKVXSecureString& b) {
    return a.Equal(b.View());
  }

  static TKVXSecureString AddLeft(std::string_view AText, const TKVXSecureString& ASecure);
  static TKVXSecureString AddRight(const TKVXSecureString& ASecure, std::string_view AText);
  // Without leading and trailing white space and control characters.
  TKVXSecureString Trim() const;
  // ACount characters (code points) from the zero-based AStart; -1 means up to the end.
  TKVXSecureString Substring(int AStart, int ACount = -1) const;

  TKVXSecureString ToBase64() const;
  // Decodes the text as Base64 after dropping every CR and LF; a malformed text raises
  // EScryptException "Invalid base64 hash string".
  TKVXSecureString FromBase64() const;

  // Overwrites the text's storage in place with '$' (its length stays).
  static void Wipe(std::string& AText);

  // Tests only: called with every buffer right after it was wiped, before it is freed.
  using TWipeObserver = void (*)(const uint8_t* AData, size_t ALength);
  static void SetWipeObserverForTests(TWipeObserver AObserver);

 private:
  explicit TKVXSecureString(std::shared_ptr<const TKVXSecureBytes> ABuffer)
      : FBuffer(std::move(ABuffer)) {}
  static TKVXSecureString Own(TKVXBytes&& ABytes);

  std::shared_ptr<const TKVXSecureBytes> FBuffer;
};

// Fills the array with zero bytes.
void WipeBytes(TKVXBytes& ABytes);
void WipeBytes(void* AData, size_t ALength);

// Holds a text for code that must hand a secret to a plain-text interface; the text is wiped
// when the last reference goes.
class IKVXNukeString : public virtual IKVXInterface {
 public:
  virtual const std::string& Text() const = 0;
};

class TKVXNukeString : public TKVXInterfacedObject, public IKVXNukeString {
 public:
  // Copies the text, then overwrites the given one.
  explicit TKVXNukeString(std::string&& AText);
  ~TKVXNukeString() override;
  const std::string& Text() const override { return FString; }

 private:
  std::string FString;
};

// Nothing for an empty text; the text is taken over (and the given one wiped).
TKVXPtr<IKVXNukeString> NewNukeString(std::string&& AText);

}  // namespace kvx
