/*
 * Fills a data object while nlohmann's SAX parser walks the text, with no JSON tree built in
 * between. TJX2SaxReader keeps a stack with one frame per open object or array. A start event
 * pushes a frame that knows where its contents go, and a key event picks the target field or
 * dictionary key. Scalar events store into whatever the top frame names, and end events pop. Any
 * handler answering false stops sax_parse, and JX2DeserializeInto then reports failure.
 */
#include "rest/json/KVXJX2Reader.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rest/json/KVXJX2Containers.h"

namespace kvx {

namespace {

// Skip covers a member with no field and everything inside it, swallowing its events while keeping
// pushes and pops paired.
enum class TJX2ReadFrameKind : uint8_t { Object, ValueList, ObjList, ValueDic, Skip };

// One open JSON object or array. The objects and containers it points to are held by their
// parent (the field or list they were stored into) from the moment they are made.
struct TJX2ReadFrame {
  TJX2ReadFrameKind Kind = TJX2ReadFrameKind::Skip;
  TIJX2* Object = nullptr;
  const TJX2Table* Table = nullptr;  // Object: the object's table; ObjList: the items' table
  const TJX2Field* Field = nullptr;  // Object: the field of the last key, nullptr to skip it
  TIJX2ValueList* Values = nullptr;
  TIJX2ObjList* Items = nullptr;
  TIJX2StrValueDic* Dic = nullptr;
  std::string Key;  // ValueDic: the last key
};

// nlohmann's SAX interface; every handler answers false to stop at an unreadable body.
class TJX2SaxReader {
 public:
  explicit TJX2SaxReader(TIJX2& ARoot) : FRoot(ARoot) { FStack.reserve(16); }

  bool null() { return Scalar(TValue(), true); }
  bool boolean(bool AValue) { return Scalar(TValue(AValue), false); }
  // Example: -5 becomes a 32-bit integer, and -3000000000 a 64-bit one.
  bool number_integer(int64_t AValue) {
    // Only negative numbers come here; the others come as unsigned.
    if (AValue >= std::numeric_limits<int32_t>::min() && AValue <= KNineDigitsMax)
      return Scalar(TValue(int32_t(AValue)), false);
    return Scalar(TValue(AValue), false);
  }
  bool number_unsigned(uint64_t AValue) {
    // Nine digits always fit 32 bits. 1000000000 has ten digits and becomes a 64-bit integer, and
    // anything above the signed 64-bit maximum stays unsigned.
    if (AValue <= uint64_t(KNineDigitsMax)) return Scalar(TValue(int32_t(AValue)), false);
    if (AValue <= uint64_t(std::numeric_limits<int64_t>::max()))
      return Scalar(TValue(int64_t(AValue)), false);
    return Scalar(TValue(AValue), false);
  }
  bool number_float(double AValue, const std::string&) { return Scalar(TValue(AValue), false); }
  bool string(std::string& AValue) { return Scalar(TValue(std::move(AValue)), false); }
  bool binary(nlohmann::json::binary_t&) { return false; }
  bool parse_error(size_t, const std::string&, const nlohmann::json::exception&) { return false; }

  bool key(std::string& AKey) {
    TJX2ReadFrame& top = FStack.back();
    // Find matches the exact name and gives nullptr for unknown and "_" names, so that member's
    // value is skipped; keys inside skipped parts change nothing.
    if (top.Kind == TJX2ReadFrameKind::Object)
      top.Field = top.Table->Find(AKey);
    else if (top.Kind == TJX2ReadFrameKind::ValueDic)
      top.Key = std::move(AKey);
    return true;
  }

  bool start_object(size_t) {
    // Counting the frame about to be pushed, at most 64 levels can be open.
    if (FStack.size() >= KJX2ReadDepthMax) return false;
    if (FStack.empty()) {
      // The first object is the root, read with the target's own table; any later object that
      // reaches an empty stack is refused.
      if (FRootRead) return false;
      FRootRead = true;
      PushObject(FRoot, FRoot.GetJX2Table());
      return true;
    }
    TJX2ReadFrame& top = FStack.back();
    switch (top.Kind) {
      case TJX2ReadFrameKind::Object: {
        const TJX2Field* f = top.Field;
        if (!f) return PushSkip();
        void* member = f->Member(*top.Object);
        if (f->Kind == TJX2Kind::Object) {
          const TJX2Table& table = f->Class();
          const TKVXPtr<TIJX2> object = table.New();
          // The field takes the new object before its frame is pushed, because the frame keeps
          // only a raw pointer and the local reference ends with this block.
          f->SetObject(member, object.get());
          PushObject(*object, table);
          return true;
        }
        if (f->Kind == TJX2Kind::ValueDic) {
          auto dic = MakeKVX<TIJX2StrValueDic>();
          TJX2ReadFrame frame;
          frame.Kind = TJX2ReadFrameKind::ValueDic;
          frame.Dic = dic.get();
          *static_cast<TKVXPtr<IJX2StrValueDic>*>(member) = std::move(dic);
          FStack.push_back(std::move(frame));
          return true;
        }
        return false;  // an object for a scalar or a list
      }
      case TJX2ReadFrameKind::ObjList: {
        const TJX2Table& table = *top.Table;
        TKVXPtr<TIJX2> item = table.New();
        // The reference is taken before the move, after which item no longer points to the object.
        TIJX2& itemRef = *item;
        top.Items->Append(TKVXPtr<IJX2>(std::move(item)));
        PushObject(itemRef, table);
        return true;
      }
      case TJX2ReadFrameKind::Skip:
        return PushSkip();
      default:
        return false;  // an object inside a value list or a dictionary
    }
  }

  bool start_array(size_t) {
    // An array with no open frame is a root array, which is refused.
    if (FStack.size() >= KJX2ReadDepthMax || FStack.empty()) return false;
    TJX2ReadFrame& top = FStack.back();
    if (top.Kind == TJX2ReadFrameKind::Skip) return PushSkip();
    if (top.Kind != TJX2ReadFrameKind::Object) return false;  // nested arrays are never items
    const TJX2Field* f = top.Field;
    if (!f) return PushSkip();
    void* member = f->Member(*top.Object);
    TJX2ReadFrame frame;
    if (f->Kind == TJX2Kind::ValueList) {
      auto list = MakeKVX<TIJX2ValueList>();
      frame.Kind = TJX2ReadFrameKind::ValueList;
      frame.Values = list.get();
      *static_cast<TKVXPtr<IJX2ValueList>*>(member) = std::move(list);
    } else if (f->Kind == TJX2Kind::ObjList) {
      auto list = MakeKVX<TIJX2ObjList>();
      frame.Kind = TJX2ReadFrameKind::ObjList;
      frame.Items = list.get();
      frame.Table = &f->Class();
      *static_cast<TKVXPtr<IJX2ObjList>*>(member) = std::move(list);
    } else {
      return false;  // an array for a scalar, a dictionary or an object
    }
    FStack.push_back(std::move(frame));
    return true;
  }

  bool end_object() {
    // Each start handler that answered true pushed exactly one frame, and a false answer stops
    // parsing, so each end pops the frame its start pushed.
    FStack.pop_back();
    return true;
  }
  bool end_array() {
    FStack.pop_back();
    return true;
  }

  bool RootRead() const { return FRootRead; }

 private:
  static constexpr int64_t KNineDigitsMax = 999999999;

  void PushObject(TIJX2& AObject, const TJX2Table& ATable) {
    TJX2ReadFrame frame;
    frame.Kind = TJX2ReadFrameKind::Object;
    frame.Object = &AObject;
    frame.Table = &ATable;
    FStack.push_back(std::move(frame));
  }
  bool PushSkip() {
    FStack.emplace_back();
    return true;
  }

  bool Scalar(TValue&& AValue, bool AIsNull) {
    if (FStack.empty()) return false;  // the body is a scalar, not an object
    TJX2ReadFrame& top = FStack.back();
    switch (top.Kind) {
      case TJX2ReadFrameKind::Object:
        return ScalarIntoField(top, std::move(AValue), AIsNull);
      case TJX2ReadFrameKind::ValueList:
        top.Values->Append(std::move(AValue));
        return true;
      case TJX2ReadFrameKind::ObjList:
        // In an object list only null is accepted, and it gives a fresh item with every field
        // empty.
        if (!AIsNull) return false;
        top.Items->Append(TKVXPtr<IJX2>(top.Table->New()));
        return true;
      case TJX2ReadFrameKind::ValueDic:
        // The key event just before this value set top.Key; it is moved out because each value
        // comes with its own key.
        top.Dic->AddOrSet(std::move(top.Key), std::move(AValue));
        return true;
      case TJX2ReadFrameKind::Skip:
        return true;
    }
    return false;
  }

  static bool ScalarIntoField(TJX2ReadFrame& AFrame, TValue&& AValue, bool AIsNull) {
    const TJX2Field* f = AFrame.Field;
    // No field matches this member, so the value is dropped and reading goes on.
    if (!f) return true;
    void* member = f->Member(*AFrame.Object);
    if (f->Kind == TJX2Kind::Scalar) {
      *static_cast<TValue*>(member) = std::move(AValue);
      return true;
    }
    // Past this point only null is accepted, and it clears the container or nested object.
    if (!AIsNull) return false;  // a scalar for a list, a dictionary or an object
    switch (f->Kind) {
      case TJX2Kind::ValueList:
        *static_cast<TKVXPtr<IJX2ValueList>*>(member) = nullptr;
        break;
      case TJX2Kind::ObjList:
        *static_cast<TKVXPtr<IJX2ObjList>*>(member) = nullptr;
        break;
      case TJX2Kind::ValueDic:
        *static_cast<TKVXPtr<IJX2StrValueDic>*>(member) = nullptr;
        break;
      case TJX2Kind::Object:
        f->SetObject(member, nullptr);
        break;
      case TJX2Kind::Scalar:
        break;
    }
    return true;
  }

  TIJX2& FRoot;
  bool FRootRead = false;
  std::vector<TJX2ReadFrame> FStack;
};

}  // namespace

bool JX2DeserializeInto(std::string_view AText, TIJX2& ATarget) {
  // Checked before parsing, so text over 32 MiB is never scanned.
  if (AText.size() > KJX2ReadTextMax) return false;
  TJX2SaxReader reader(ATarget);
  const bool parsed = nlohmann::json::sax_parse(AText.data(), AText.data() + AText.size(), &reader);
  // Success needs both a complete parse and a root object actually read.
  return parsed && reader.RootRead();
}

}  // namespace kvx
