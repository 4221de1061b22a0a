/*
 * Encodes and decodes remote-call payloads byte by byte. The writer appends little-endian integers
 * of a chosen width, length-prefixed strings and blobs to its own buffer. The reader consumes the
 * same forms from the front of a borrowed span and checks each length against what remains before
 * taking any bytes. On either side, Scalar maps a wire kind to one of these forms; floats carry an
 * extra kind byte, so the bytes on the wire, not the declaration, decide their width. The GUID
 * layout and the UTF-8 to UTF-16 conversion serve the same wire format.
 */
#include "comm/remote/KVXRemoteWire.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/text/KVXStrUtils.h"

namespace kvx {

namespace {
// Float kinds of the wire.
constexpr uint8_t CFloatSingle = 0, CFloatDouble = 1, CFloatExtended = 2, CFloatComp = 3,
                  CFloatCurrency = 4;
// Currency travels as an integer scaled by this factor: 12345 on the wire reads as 1.2345.
constexpr double CCurrencyScale = 10000.0;

int64_t RoundToInt64(double AValue) {
  // NaN also fails this comparison, and the bound stays below the int64 limit (about 9.22e18), so
  // llround always gets a value it can represent.
  if (!(std::fabs(AValue) < 9.2e18)) throw EKVXRemoteCallError("float out of range");
  return std::llround(AValue);
}
}  // namespace

// Writes little-endian and keeps only the low AWidth bytes, dropping higher ones silently:
// Int(0x1234, 2) appends 34 12, and Int(-1, 1) appends FF.
void TKVXRemotePayloadWriter::Int(int64_t AValue, size_t AWidth) {
  const auto u = static_cast<uint64_t>(AValue);
  for (size_t i = 0; i < AWidth; ++i) FBytes.push_back(uint8_t(u >> (8 * i)));
}

void TKVXRemotePayloadWriter::AnsiString(std::string_view ABytes) {
  Int(int64_t(ABytes.size()), 4);
  Bytes(ABytes);
}

void TKVXRemotePayloadWriter::UnicodeString(std::string_view AUtf8) {
  const std::u16string units = Utf8ToUtf16(AUtf8);
  // The prefix counts UTF-16 units, not bytes or characters, so one character outside the BMP
  // counts 2.
  Int(int64_t(units.size()), 4);
  for (char16_t u : units) Int(u, 2);
}

void TKVXRemotePayloadWriter::Blob(std::string_view ABlob) { AnsiString(ABlob); }

void TKVXRemotePayloadWriter::Scalar(TKVXWireKind AKind, const TKVXRemoteArg& AArg) {
  // The variant must hold the alternative the kind expects; otherwise std::get throws
  // std::bad_variant_access.
  auto integer = [&] { return std::get<int64_t>(AArg); };
  switch (AKind) {
    case TKVXWireKind::wkInt8:
    case TKVXWireKind::wkUInt8:
    case TKVXWireKind::wkBoolean:
    case TKVXWireKind::wkEnum:
      return Int(integer(), 1);
    case TKVXWireKind::wkInt16:
    case TKVXWireKind::wkUInt16:
    case TKVXWireKind::wkChar:
    case TKVXWireKind::wkWideChar:
      return Int(integer(), 2);
    case TKVXWireKind::wkInt32:
    case TKVXWireKind::wkUInt32:
      return Int(integer(), 4);
    case TKVXWireKind::wkInt64:
      return Int(integer(), 8);
    case TKVXWireKind::wkSingle:
      // Each float is preceded by its kind byte, so the reader picks the width from the wire.
      Int(CFloatSingle, 1);
      return Int(std::bit_cast<uint32_t>(float(std::get<double>(AArg))), 4);
    case TKVXWireKind::wkDouble:
      Int(CFloatDouble, 1);
      return Int(int64_t(std::bit_cast<uint64_t>(std::get<double>(AArg))), 8);
    case TKVXWireKind::wkComp:
      // Comp and currency go as their raw 64-bit integer, which is already scaled in the case of
      // currency.
      Int(CFloatComp, 1);
      return Int(integer(), 8);
    case TKVXWireKind::wkCurrency:
      Int(CFloatCurrency, 1);
      return Int(integer(), 8);
    case TKVXWireKind::wkAnsiString:
      return AnsiString(std::get<std::string_view>(AArg));
    case TKVXWireKind::wkUnicodeString:
      return UnicodeString(std::get<std::string_view>(AArg));
    case TKVXWireKind::wkInterface:
    case TKVXWireKind::wkExtended:
    case TKVXWireKind::wkOther:
      break;
  }
  // Interface, extended and other kinds have no scalar form; they end here and raise with the
  // kind's number.
  throw EKVXException("f " + std::to_string(int(AKind)));
}

int64_t TKVXRemotePayloadReader::Int(size_t AWidth, bool ASigned) {
  const auto b = Bytes(AWidth);
  uint64_t u = 0;
  for (size_t i = 0; i < AWidth; ++i) u |= uint64_t(b[i]) << (8 * i);
  // Sign extension: with width 2, bytes FF FF give u = 0xFFFF; its top bit is set, so the high 48
  // bits are filled and the result is -1.
  if (ASigned && AWidth < 8 && (u >> (8 * AWidth - 1)) != 0) u |= ~uint64_t(0) << (8 * AWidth);
  return static_cast<int64_t>(u);
}

std::span<const uint8_t> TKVXRemotePayloadReader::Bytes(size_t ACount) {
  // The returned span points into the caller's payload, so it is valid only while that buffer
  // lives.
  if (ACount > FRest.size()) throw EKVXException("not enough data");
  const auto taken = FRest.first(ACount);
  FRest = FRest.subspan(ACount);
  return taken;
}

size_t TKVXRemotePayloadReader::CheckedLength(size_t AUnitSize) {
  // The prefix is read signed, so a value of 2^31 or more comes out negative and is refused as
  // "z".
  const int64_t length = Int(4, true);
  if (length < 0) throw EKVXRemoteCallError("z");
  // The check is done in 64 bits before any bytes are taken or a string is built, so a forged huge
  // length fails here. AUnitSize is 2 for UTF-16, which compares the unit count in bytes.
  if (uint64_t(length) * AUnitSize > FRest.size()) throw EKVXRemoteCallError("s");
  return size_t(length);
}

std::string TKVXRemotePayloadReader::AnsiString() {
  const auto b = Bytes(CheckedLength(1));
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string TKVXRemotePayloadReader::UnicodeString() {
  const auto b = Bytes(2 * CheckedLength(2));
  return Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), true);
}

std::span<const uint8_t> TKVXRemotePayloadReader::Blob() { return Bytes(CheckedLength(1)); }

TKVXRemoteValue TKVXRemotePayloadReader::Scalar(TKVXWireKind AKind) {
  switch (AKind) {
    case TKVXWireKind::wkInt8:
      return Int(1, true);
    case TKVXWireKind::wkUInt8:
    case TKVXWireKind::wkEnum:
      return Int(1, false);
    case TKVXWireKind::wkBoolean:
      return int64_t(Int(1, false) != 0);
    case TKVXWireKind::wkInt16:
      return Int(2, true);
    case TKVXWireKind::wkUInt16:
    case TKVXWireKind::wkWideChar:
      return Int(2, false);
    case TKVXWireKind::wkChar: {
      const int64_t code = Int(2, false);
      // A char is 8 bits on the operation's side, so codes above 0xFF become '?'.
      return code <= 0xFF ? code : int64_t('?');
    }
    case TKVXWireKind::wkInt32:
      return Int(4, true);
    case TKVXWireKind::wkUInt32:
      return Int(4, false);
    case TKVXWireKind::wkInt64:
      return Int(8, true);
    case TKVXWireKind::wkSingle:
    case TKVXWireKind::wkDouble:
    case TKVXWireKind::wkComp:
    case TKVXWireKind::wkCurrency: {
      // The kind byte, not AKind, decides how many bytes follow, so a double may arrive for a
      // single parameter and the other way round.
      const auto kind = uint8_t(Int(1, false));
      double number = 0;
      int64_t integer = 0;
      if (kind == CFloatSingle) {
        number = std::bit_cast<float>(uint32_t(Int(4, false)));
      } else if (kind == CFloatDouble) {
        number = std::bit_cast<double>(uint64_t(Int(8, false)));
      } else if (kind == CFloatComp || kind == CFloatCurrency) {
        integer = Int(8, true);
        number = kind == CFloatComp ? double(integer) : double(integer) / CCurrencyScale;
      } else {
        // Extended precision and unknown kinds have no agreed width.
        throw EKVXRemoteCallError(kind == CFloatExtended ? "x" : "fk");
      }
      // Comp and currency keep their exact integer when the wire kind matches; otherwise the float
      // is rounded. For example, a double 1.5 sent to a currency parameter becomes 15000.
      if (AKind == TKVXWireKind::wkComp) return kind == CFloatComp ? integer : RoundToInt64(number);
      if (AKind == TKVXWireKind::wkCurrency)
        return kind == CFloatCurrency ? integer : RoundToInt64(number * CCurrencyScale);
      // The declared precision, as the operation will see it (past the range: infinity).
      if (AKind != TKVXWireKind::wkSingle) return number;
      // Narrowing an out-of-range finite double to float is undefined in C++, so such values are
      // first mapped to infinity of the same sign.
      if (std::fabs(number) > std::numeric_limits<float>::max() && std::isfinite(number))
        return std::copysign(std::numeric_limits<double>::infinity(), number);
      return double(float(number));
    }
    case TKVXWireKind::wkAnsiString:
      return AnsiString();
    case TKVXWireKind::wkUnicodeString:
      return UnicodeString();
    case TKVXWireKind::wkInterface:
    case TKVXWireKind::wkExtended:
    case TKVXWireKind::wkOther:
      break;
  }
  // Kinds without a scalar form are refused here, just as the writer refuses them.
  throw EKVXRemoteCallError("pk");
}

// D1, D2 and D3 go little-endian, then D4's 8 bytes unchanged; GetGuid reads the same layout back,
// so the two round-trip.
void PutGuid(uint8_t* ADest, const TKVXGuid& AGuid) {
  for (int i = 0; i < 4; ++i) ADest[i] = uint8_t(AGuid.D1 >> (8 * i));
  ADest[4] = uint8_t(AGuid.D2);
  ADest[5] = uint8_t(AGuid.D2 >> 8);
  ADest[6] = uint8_t(AGuid.D3);
  ADest[7] = uint8_t(AGuid.D3 >> 8);
  std::memcpy(ADest + 8, AGuid.D4, 8);
}

TKVXGuid GetGuid(const uint8_t* ASource) {
  TKVXGuid g;
  g.D1 = uint32_t(ASource[0]) | (uint32_t(ASource[1]) << 8) | (uint32_t(ASource[2]) << 16) |
         (uint32_t(ASource[3]) << 24);
  g.D2 = uint16_t(ASource[4] | (ASource[5] << 8));
  g.D3 = uint16_t(ASource[6] | (ASource[7] << 8));
  std::memcpy(g.D4, ASource + 8, 8);
  return g;
}

std::u16string Utf8ToUtf16(std::string_view AUtf8) {
  std::u16string out;
  out.reserve(AUtf8.size());
  for (size_t i = 0; i < AUtf8.size();) {
    const auto b0 = static_cast<unsigned char>(AUtf8[i]);
    // A byte that does not start a valid sequence yields U+FFFD and consumes only itself, so
    // decoding resynchronises on the next byte.
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else {
      size_t need = 0;
      uint32_t min = 0;
      // 0xC0 and 0xC1 are excluded because they could only start an overlong two-byte form.
      if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
        min = 0x80;
      } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        min = 0x800;
      } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        min = 0x10000;
      }
      if (need && i + need <= AUtf8.size()) {
        // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
        // For example, 'é' (C3 A9) gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        uint32_t v = b0 & (0x7F >> need);
        bool ok = true;
        for (size_t k = 1; k < need && ok; ++k) {
          const auto b = static_cast<unsigned char>(AUtf8[i + k]);
          ok = (b & 0xC0) == 0x80;
          v = (v << 6) | (b & 0x3F);
        }
        // Overlong forms (below min), values past U+10FFFF and surrogate code points are all
        // refused.
        if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          cp = v;
          len = need;
        }
      }
    }
    // Above the BMP the code point becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
    // which gives 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += len;
  }
  return out;
}

}  // namespace kvx
