#pragma once
// Writes a data object into JSON text by its table: fields in table order; an empty scalar and a
// nil list, dictionary or object are left out, nothing is written as null; an empty text is "",
// a set but empty list []. An object with no member written at the top is the empty text, not
// "{}" (a nested one is "{}"). Non-finite numbers, having no JSON form, are left out like empty
// values; bytes of a text that are not UTF-8 are written as U+FFFD. Any thread, for an object
// nobody changes meanwhile.

#include <string>

#include "foundation/object/KVXJX2.h"

namespace kvx {

// The text of AObject; empty for nil and for an object that cannot be written (a nested object or
// item not made on TIJX2, or nesting deeper than 64 levels).
std::string JX2Serialize(const TKVXPtr<IJX2>& AObject);
// The same, false (and AText empty) for an object that cannot be written.
bool JX2Serialize(IJX2& AObject, std::string& AText);

}  // namespace kvx
