#pragma once
// Reads JSON text into a data object by its table, straight from the parser's events. Members are
// taken by their exact name; members without a field are skipped, fields without a member keep
// their state. Scalars: a string gives a text; an integer of at most nine digits, or a negative
// one that fits 32 bits, a 32-bit integer; another integer a 64-bit one (unsigned above the signed
// range); a fraction or an exponent a double (so does an integer beyond 64 bits); true or false a
// boolean; null an empty value. null gives a nil list, dictionary or object; a null item of an
// object list an item with every field empty. Lists, dictionaries and nested objects are new
// objects of the table's classes, made with the plain constructor (a response class gets no
// infos). The body is unreadable, and no object results, when it is not JSON, not an object,
// larger than 32 MiB or nested deeper than 64 levels, holds a number beyond the range of a double
// or text that is not UTF-8, or when a member has the wrong shape: an array or object for a
// scalar, a scalar or array in an object list, a string (or any other scalar but null) for a
// list, dictionary or object, an array for a dictionary or object. Never raises for bad input.
// Any thread.

#include <cstddef>
#include <string_view>

#include "rest/json/KVXJX2Object.h"

namespace kvx {

inline constexpr size_t KJX2ReadTextMax = size_t(32) << 20;
inline constexpr size_t KJX2ReadDepthMax = 64;

// False when the text is unreadable; ATarget is then partly filled and is to be dropped.
bool JX2DeserializeInto(std::string_view AText, TIJX2& ATarget);

// A new T, made with its full constructor, read from AText; nil when the text is unreadable.
template <class T>
TKVXPtr<T> JX2Deserialize(std::string_view AText) {
  auto object = MakeKVX<T>();
  if (!JX2DeserializeInto(AText, *object)) return nullptr;
  return object;
}

}  // namespace kvx
