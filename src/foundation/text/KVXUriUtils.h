#pragma once
// Small text helpers of the URI parser.

#include <string>
#include <string_view>

namespace kvx {

// The text before the first ADelimiter, removed from AInput together with the delimiter; the
// whole input when there is none.
std::string FetchText(std::string& AInput, std::string_view ADelimiter);

// 1-based last position of ASub in AText ignoring ASCII case; 0 when absent.
size_t RPosText(std::string_view ASub, std::string_view AText);

// Every byte of AText as "%" and two upper-case hexadecimal digits, except ASCII letters and
// digits and the characters of AKeep, which stay as they are.
std::string PercentEncode(std::string_view AText, std::string_view AKeep);

// Each "%" followed by two hexadecimal digits becomes that byte; everything else stays.
std::string PercentDecode(std::string_view AText);

// Every byte outside the unreserved characters (letters, digits, "-", ".", "_", "~") as "%XX",
// so a value put into an address cannot add a parameter, a fragment or a path of its own.
std::string PercentEncode(std::string_view AText);

}  // namespace kvx
