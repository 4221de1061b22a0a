#pragma once
// Small text routines. Texts are UTF-8; positions are 1-based byte positions.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

using TKVXStringList = std::vector<std::string>;
// Decides whether and how an item is stored.
using TKVXSplitAddProc = std::function<void(TKVXStringList& AList, const std::string& AItem)>;

// The smallest 1-based position at which any delimiter character (each a UTF-8 character of
// Delimiters) starts in Text; 0 when none occurs.
int FirstDelimiterPos(std::string_view Delimiters, std::string_view Text);
// Consecutive delimiters give empty items; an empty Text gives one empty item.
TKVXStringList SplitText(std::string_view Text, std::string_view Delimiters,
                         const TKVXSplitAddProc& AAddProc = nullptr);
TKVXStringList SplitNonEmpty(std::string_view Text, std::string_view Delimiters,
                             const TKVXSplitAddProc& AAddProc = nullptr);

// Zero-terminated copies for the codec and device libraries.
std::unique_ptr<char[]> AnsiStrNewCopy(std::string_view S);
void AnsiStrCopyTo(std::string_view S, char* Dest);  // Dest holds S.size() + 1 bytes
std::string PAnsiCharToAnsiString(const char* P);
int PAnsiCharLength(const char* P);

std::string RemoveLineBreaks(std::string_view Text);
bool IsInitialsSeparator(char32_t C);
// The first character of every word, words separated by space, hyphen or full stop.
std::string GetInitials(std::string_view Text);
// Every character outside 7-bit ASCII becomes "?".
std::string UnicodeToAscii(std::string_view Text);
// Windows code page 1252, the 8-bit text that peers on other platforms read: characters it has no
// byte for (and malformed UTF-8) become "?". Its five unassigned bytes stand for U+0081, U+008D,
// U+008F, U+0090 and U+009D, as Windows reads them.
std::string Utf8ToWindows1252(std::string_view Text);
std::string Windows1252ToUtf8(std::string_view Text);
bool ContainsDotWithoutSpace(std::string_view Text);
// Something that looks like a host name as a percent-encoded web address ("http://" added when
// it has no scheme); "" for a text without a dot or with a space.
std::string NormalizeWebAddress(std::string_view Text);

// Without the characters at or below the space (control characters included) at both ends, as
// the system trims its texts.
std::string_view TrimAtOrBelowSpace(std::string_view Text);
// Without spaces, tabs, carriage returns and line feeds at both ends.
std::string_view TrimSpaceTabCrLf(std::string_view Text);

// Equal, or a prefix, ignoring the case of ASCII letters only (texts, keys and switches of the
// system compare that way).
bool SameTextAscii(std::string_view A, std::string_view B);
bool StartsTextAscii(std::string_view AText, std::string_view APrefix);

// A decimal 32-bit integer with an optional sign and nothing else; other texts raise
// EKVXConvertError "'%s' is not a valid integer value".
int StrToInt(std::string_view AText);

// Appends one code point in UTF-8.
void AppendUtf8(std::string& AOut, uint32_t ACodePoint);
// UTF-8 of UTF-16 bytes (a trailing odd byte is ignored); a lone surrogate becomes U+FFFD and
// sets *AUnpaired when given.
std::string Utf16ToUtf8(std::string_view ABytes, bool ALittleEndian, bool* AUnpaired = nullptr);
// UTF-16 bytes of UTF-8 text (a malformed byte becomes U+FFFD).
std::string Utf8ToUtf16(std::string_view AText, bool ALittleEndian);
// Valid UTF-8 of bytes from outside: each malformed, overlong, surrogate or out-of-range sequence
// becomes U+FFFD; valid text comes back unchanged.
std::string Utf8Sanitized(std::string_view ABytes);

}  // namespace kvx
