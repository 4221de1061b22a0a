/*
 * Turns a tree of TIJX2-based objects into compact JSON by walking each object's field table.
 * JX2Serialize starts a TJX2TextWriter at depth 1. WriteObject asks Written whether a field gives
 * any output, then WriteMember sends it by field kind to the list, dictionary or nested-object
 * writer. All of them append to one output string and check the depth cap, and any false return
 * stops the whole write.
 */
#include "rest/json/KVXJX2Writer.h"

#include <charconv>
#include <cmath>

#include "rest/json/KVXJX2Object.h"

namespace kvx {

namespace {

// Depth is 1 for the top object, and each list, dictionary or nested object adds one. An object
// inside an object list adds two: one for the list and one for the object.
constexpr int KJX2WriteDepthMax = 64;

// The length of the well-formed UTF-8 sequence at AText[APos], 0 when there is none.
size_t JX2Utf8SequenceLength(std::string_view AText, size_t APos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(AText[i]); };
  const unsigned char lead = byte(APos);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // Leads C0, C1 and F5..FF, and a lone continuation byte, fall to the final branch and give 0;
  // for example C3 A9 gives 2, while C3 41 gives 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is rejected before any byte past the end is read.
  if (APos + length > AText.size()) return 0;
  if (byte(APos + 1) < low || byte(APos + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(APos + i) < 0x80 || byte(APos + i) > 0xBF) return 0;
  return length;
}

// Copies runs of plain bytes with one append each, breaking a run only at a byte that needs
// escaping or replacing; well-formed UTF-8 sequences and 0x7F pass through unchanged.
void JX2AppendString(std::string& AOut, std::string_view AText) {
  static constexpr char KHex[] = "0123456789abcdef";
  AOut += '"';
  size_t run = 0;  // start of the bytes not yet copied
  size_t i = 0;
  while (i < AText.size()) {
    const unsigned char c = static_cast<unsigned char>(AText[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const size_t length = JX2Utf8SequenceLength(AText, i);
      if (length) {
        i += length;
        continue;
      }
    }
    AOut.append(AText.data() + run, i - run);
    switch (c) {
      case '"':
        AOut += "\\\"";
        break;
      case '\\':
        AOut += "\\\\";
        break;
      case '\b':
        AOut += "\\b";
        break;
      case '\f':
        AOut += "\\f";
        break;
      case '\n':
        AOut += "\\n";
        break;
      case '\r':
        AOut += "\\r";
        break;
      case '\t':
        AOut += "\\t";
        break;
      default:
        if (c < 0x20) {
          AOut += "\\u00";
          AOut += KHex[c >> 4];
          AOut += KHex[c & 15];
        } else {
          // A byte of 0x80 or above that starts no valid sequence is replaced on its own. So E2 82
          // followed by a quote gives two U+FFFD and then the escaped quote, since the quote is
          // not a continuation byte.
          AOut += "\xEF\xBF\xBD";
        }
    }
    run = ++i;
  }
  AOut.append(AText.data() + run, AText.size() - run);
  AOut += '"';
}

template <class T>
void JX2AppendNumber(std::string& AOut, T AValue) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, AValue).ptr;
  // For 3.0, to_chars gives "3" and ".0" is added; 2.5 already has a point and 1e20 comes out as
  // 1e+20, so both stay as written.
  AOut.append(buffer, end);
  // A double keeps a fraction or an exponent, so that it reads back as a double.
  if constexpr (std::is_floating_point_v<T>)
    if (std::string_view(buffer, size_t(end - buffer)).find_first_of(".e") ==
        std::string_view::npos)
      AOut += ".0";
}

// False for the values that are left out.
bool JX2AppendScalar(std::string& AOut, const TValue& AValue) {
  // Follows the same rules as JX2ScalarWritten, so a caller that checked that function first may
  // ignore the result: empty values and NaN or infinite doubles write nothing.
  switch (AValue.Kind()) {
    case TValueKind::vkEmpty:
      return false;
    case TValueKind::vkBoolean:
      AOut += AValue.Get<bool>() ? "true" : "false";
      return true;
    case TValueKind::vkInt32:
      JX2AppendNumber(AOut, AValue.Get<int32_t>());
      return true;
    case TValueKind::vkInt64:
      JX2AppendNumber(AOut, AValue.Get<int64_t>());
      return true;
    case TValueKind::vkUInt64:
      JX2AppendNumber(AOut, AValue.Get<uint64_t>());
      return true;
    case TValueKind::vkDouble:
      if (!std::isfinite(AValue.Get<double>())) return false;
      JX2AppendNumber(AOut, AValue.Get<double>());
      return true;
    case TValueKind::vkText:
      JX2AppendString(AOut, AValue.Get<std::string>());
      return true;
  }
  return false;
}

// Decides whether a value would be written without writing it, so callers can place the comma
// before the value.
bool JX2ScalarWritten(const TValue& AValue) {
  return !AValue.IsEmpty() &&
         (AValue.Kind() != TValueKind::vkDouble || std::isfinite(AValue.Get<double>()));
}

class TJX2TextWriter {
 public:
  explicit TJX2TextWriter(std::string& AOut) : FOut(AOut) {}

  // The members of AObject between braces; false when it cannot be written.
  bool WriteObject(IJX2& AObject, int ADepth) {
    // Only objects built on TIJX2 carry a field table; any other IJX2 fails the whole write, not
    // just this member.
    auto* object = dynamic_cast<TIJX2*>(&AObject);
    if (!object || ADepth > KJX2WriteDepthMax) return false;
    FOut += '{';
    bool first = true;
    for (const TJX2Field& f : object->GetJX2Table().Fields) {
      if (f.Name.empty() || f.Name[0] == '_') continue;
      void* member = f.Member(*object);
      if (!Written(f, member)) continue;
      // The comma goes before every written member but the first, so skipped fields leave no stray
      // commas.
      if (!first) FOut += ',';
      first = false;
      JX2AppendString(FOut, f.Name);
      FOut += ':';
      // A failing nested write returns at once with the text half written; JX2Serialize then
      // clears it.
      if (!WriteMember(f, member, ADepth)) return false;
    }
    FOut += '}';
    return true;
  }

 private:
  // Lists, dictionaries and objects are written whenever they are set, even when empty, which
  // gives [] or {}.
  static bool Written(const TJX2Field& AField, void* AMember) {
    switch (AField.Kind) {
      case TJX2Kind::Scalar:
        return JX2ScalarWritten(*static_cast<const TValue*>(AMember));
      case TJX2Kind::ValueList:
        return bool(*static_cast<const TKVXPtr<IJX2ValueList>*>(AMember));
      case TJX2Kind::ObjList:
        return bool(*static_cast<const TKVXPtr<IJX2ObjList>*>(AMember));
      case TJX2Kind::ValueDic:
        return bool(*static_cast<const TKVXPtr<IJX2StrValueDic>*>(AMember));
      case TJX2Kind::Object:
        return AField.GetObject(AMember) != nullptr;
    }
    return false;
  }

  bool WriteMember(const TJX2Field& AField, void* AMember, int ADepth) {
    switch (AField.Kind) {
      case TJX2Kind::Scalar:
        // The result can be ignored because Written has already rejected the values that write
        // nothing.
        JX2AppendScalar(FOut, *static_cast<const TValue*>(AMember));
        return true;
      case TJX2Kind::ValueList:
        return WriteValueList(**static_cast<TKVXPtr<IJX2ValueList>*>(AMember), ADepth + 1);
      case TJX2Kind::ObjList:
        return WriteObjList(**static_cast<TKVXPtr<IJX2ObjList>*>(AMember), ADepth + 1);
      case TJX2Kind::ValueDic:
        return WriteValueDic(**static_cast<TKVXPtr<IJX2StrValueDic>*>(AMember), ADepth + 1);
      case TJX2Kind::Object:
        return WriteObject(*AField.GetObject(AMember), ADepth + 1);
    }
    return false;
  }

  bool WriteValueList(IJX2ValueList& AList, int ADepth) {
    if (ADepth > KJX2WriteDepthMax) return false;
    FOut += '[';
    bool first = true;
    const int count = AList.GetCount();
    for (int i = 0; i < count; ++i) {
      const TValue& item = AList.Get(i);
      if (!JX2ScalarWritten(item)) continue;
      if (!first) FOut += ',';
      first = false;
      JX2AppendScalar(FOut, item);
    }
    FOut += ']';
    return true;
  }

  bool WriteObjList(IJX2ObjList& AList, int ADepth) {
    if (ADepth > KJX2WriteDepthMax) return false;
    FOut += '[';
    bool first = true;
    const int count = AList.GetCount();
    for (int i = 0; i < count; ++i) {
      const TKVXPtr<IJX2> item = AList.Get(i);
      // Null items are skipped, while an item that is not a TIJX2 object fails the whole write.
      if (!item) continue;
      if (!first) FOut += ',';
      first = false;
      if (!WriteObject(*item, ADepth + 1)) return false;
    }
    FOut += ']';
    return true;
  }

  bool WriteValueDic(IJX2StrValueDic& ADic, int ADepth) {
    if (ADepth > KJX2WriteDepthMax) return false;
    FOut += '{';
    bool first = true;
    const int count = ADic.GetCount();
    for (int i = 0; i < count; ++i) {
      const TValue& item = ADic.GetItem(i);
      if (!JX2ScalarWritten(item)) continue;
      if (!first) FOut += ',';
      first = false;
      JX2AppendString(FOut, ADic.GetKey(i));
      FOut += ':';
      JX2AppendScalar(FOut, item);
    }
    FOut += '}';
    return true;
  }

  std::string& FOut;
};

}  // namespace

bool JX2Serialize(IJX2& AObject, std::string& AText) {
  AText.clear();
  TJX2TextWriter writer(AText);
  if (!writer.WriteObject(AObject, 1)) {
    AText.clear();
    return false;
  }
  // A top object with no written member gives the empty text; a nested empty object stays {}.
  if (AText == "{}") AText.clear();
  return true;
}

std::string JX2Serialize(const TKVXPtr<IJX2>& AObject) {
  std::string text;
  // The boolean result is not needed, because a failed write has already left the text empty.
  if (AObject) JX2Serialize(*AObject, text);
  return text;
}

}  // namespace kvx
