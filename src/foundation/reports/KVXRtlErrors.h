#pragma once
// The run-time library's own error texts, raised by the foundation containers and streams.

#include "foundation/reports/KVXException.h"

namespace kvx {

KVX_DECLARE_EXCEPTION(EKVXListError, EKVXException);           // index, lookup and duplicate errors
KVX_DECLARE_EXCEPTION(EKVXArgumentOutOfRange, EKVXException);  // "Argument out of range"
KVX_DECLARE_EXCEPTION(EKVXInvalidCast, EKVXException);         // "Invalid class typecast"
KVX_DECLARE_EXCEPTION(EKVXStreamReadError, EKVXException);     // "Stream read error"
KVX_DECLARE_EXCEPTION(EKVXVariantTypeCast, EKVXException);     // a value without a text form
KVX_DECLARE_EXCEPTION(EKVXConvertError, EKVXException);        // a text that is no number

inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SGenericItemNotFound = "Item not found";
inline constexpr const char* SGenericDuplicateItem = "Duplicates not allowed";
inline constexpr const char* SArgumentOutOfRange = "Argument out of range";
inline constexpr const char* SInvalidCast = "Invalid class typecast";
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SInvalidPointer = "Invalid pointer operation";
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SVarTypeCouldNotConvert =
    "Could not convert variant of type (%s) into type (%s)";

[[noreturn]] inline void RaiseListIndexError(int AIndex) {
  throw EKVXListError(EKVXException::CreateFmt(SListIndexError, AIndex));
}

}  // namespace kvx
