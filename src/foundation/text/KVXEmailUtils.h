#pragma once
// E-mail address checks.

#include <string>
#include <string_view>

namespace kvx {

// The lower-cased text fully matches the address pattern.
bool IsValidEmail(std::string_view AText);
// For a valid address the part before the first "@", else empty; case kept.
std::string GetEmailLocalPart(std::string_view AText);
// For a valid address the text from the first "@" (included), else empty; case kept.
std::string GetEmailDomainPart(std::string_view AText);

}  // namespace kvx
