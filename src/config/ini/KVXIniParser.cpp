#include "config/ini/KVXIniParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "foundation/os/KVXFileWrite.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Length of the well-formed UTF-8 sequence at s[i], 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  size_t len;
  uint32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  uint32_t cp = b0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Control characters no text file holds: those below the space but tab, the line ends, vertical
// tab and form feed.
bool IsStrayControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f';
}

// The 1-based line of AText that holds the character at APos (CR, LF and CR LF end a line).
size_t LineAt(std::string_view AText, size_t APos) {
  size_t line = 1;
  for (size_t i = 0; i < APos && i < AText.size(); ++i) {
    if (AText[i] == '\n' || (AText[i] == '\r' && (i + 1 >= AText.size() || AText[i + 1] != '\n')))
      ++line;
  }
  return line;
}

// UTF-8 text of a file's bytes. A byte-order mark names UTF-8 or UTF-16; without one the bytes
// are UTF-8, and a byte that is not part of a UTF-8 sequence is taken as Latin-1, so a file an
// older program wrote in an 8-bit code page keeps its letters.
std::string DecodeFileText(std::string_view bytes, std::string& issue) {
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  std::string out;
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    std::string_view body = bytes.substr(2);
    bool unpaired = false;
    std::string text = Utf16ToUtf8(body, bytes[0] == '\xFF', &unpaired);
    // Marks further in (files joined together) are dropped like the first.
    for (size_t at; (at = text.find("\xEF\xBB\xBF")) != std::string::npos;) text.erase(at, 3);
    if (body.size() % 2 != 0)
      issue = fmt::format("the UTF-16 text ends in the middle of a character in line {}",
                          LineAt(text, text.size()));
    else if (unpaired)
      issue = fmt::format("the UTF-16 text holds an unpaired surrogate in line {}",
                          LineAt(text, text.find("\xEF\xBF\xBD")));
    return text;
  }
  if (starts("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    // Marks further in (files joined together) are dropped like the first: kept, one could start
    // a key name that no save writes back.
    if (bytes.substr(i, 3) == "\xEF\xBB\xBF") {
      i += 3;
      continue;
    }
    const size_t len = Utf8SequenceLength(bytes, i);
    if (len == 0) {
      AppendUtf8(out, static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string FindBinaryContent(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsStrayControl(text[i]))
      return fmt::format("control character 0x{:02X} in line {}",
                         static_cast<unsigned char>(text[i]), LineAt(text, i));
  }
  return {};
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text, start, i - start);
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
  return lines;
}

// The position of the quote that closes a quoted run of ALine, or npos; AInside carries the
// state from line to line. Inside a run a doubled quote stands for one quote and closes nothing,
// so a value holding a quote and a line break reads back as the writer wrote it. With
// AAtLineEnd only a quote at the end of the line (or before its comment) counts.
size_t FindClosingQuote(std::string_view ALine, char q, bool& AInside, bool AAtLineEnd) {
  for (size_t i = 0; i < ALine.size(); ++i) {
    if (ALine[i] != q) continue;
    if (!AInside) {
      AInside = true;
    } else if (i + 1 < ALine.size() && ALine[i + 1] == q) {
      ++i;
    } else {
      AInside = false;
      size_t rest = i + 1;
      while (rest < ALine.size() && IsBlank(ALine[rest])) ++rest;
      if (!AAtLineEnd || rest == ALine.size() || ALine[rest] == ';') return i;
    }
  }
  return std::string_view::npos;
}

// The value of a single line: its run starts at the first quote after the '='.
bool HasClosingQuote(std::string_view line, char q) {
  bool inside = false;
  return FindClosingQuote(line.substr(line.find('=')), q, inside, false) != std::string_view::npos;
}

// The lines that follow a line whose quoted run is still open: only a quote that closes the run
// at the end of a line (or before its comment) ends the value there. One closing in the middle
// of a line belongs to a line of its own (a later key's quoted value), and the first quote was a
// stray one.
size_t CloseAtLineEnd(std::string_view line, char q, bool& inside) {
  return FindClosingQuote(line, q, inside, true);
}

char QuoteCharOf(std::string_view line) {
  const size_t sep = line.find_first_of("=;");
  if (sep == std::string_view::npos || line[sep] != '=') return 0;
  size_t v = sep + 1;
  while (v < line.size() && IsBlank(line[v])) ++v;
  return (v < line.size() && (line[v] == '"' || line[v] == '\'')) ? line[v] : 0;
}

bool StartsWithBracket(std::string_view line) {
  size_t b = 0;
  while (b < line.size() && IsBlank(line[b])) ++b;
  return b < line.size() && line[b] == '[';
}

size_t FindCommentStart(std::string_view line, char q) {
  if (q == 0) return line.find(';');
  // Quoted runs are those of the value: a quote in the key name opens nothing.
  bool inside = false;
  for (size_t i = line.find('='); i < line.size(); ++i) {
    if (line[i] == q)
      inside = !inside;
    else if (line[i] == ';' && !inside)
      return i;
  }
  return std::string_view::npos;
}

// Inside a double-quoted value "\x{HH}" stands for a control character (HH below 20) or for
// the backslash (5C) that would otherwise start such a sequence. Nothing else is an escape, so
// backslashes of paths read and write as they are. The character the escape at s[i] stands for,
// or -1.
int EscapeAt(std::string_view s, size_t i) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (i + 6 > s.size() || s.compare(i, 3, "\\x{") != 0 || s[i + 5] != '}') return -1;
  const int hi = hex(s[i + 3]), lo = hex(s[i + 4]);
  if (hi < 0 || lo < 0) return -1;
  const int code = hi * 16 + lo;
  return (code < 0x20 || code == 0x5C) ? code : -1;
}

std::string DecodeEscapes(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (const int code = EscapeAt(value, i); code >= 0) {
      out += char(code);
      i += 5;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string Unquote(const std::string& value, char q) {
  if (q == 0 || value.size() <= 1 || value.front() != q || value.back() != q) return value;
  std::string out;
  bool prevDropped = false;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    const char c = value[i];
    if (c == q && !prevDropped) {
      prevDropped = true;
      continue;
    }
    out += c;
    prevDropped = false;
  }
  return q == '"' ? DecodeEscapes(out) : out;
}

bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  for (char c : value)
    if (IsStrayControl(c)) return true;
  // A CR alone would end the line on reading just like a line feed.
  return value.find_first_of(";='\"\n\r") != std::string_view::npos;
}

// AEscapeLineEnds: the line cannot go on over the next line (it starts with '[').
std::string QuoteAlways(std::string_view value, bool AEscapeLineEnds) {
  std::string out = "\"";
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (IsStrayControl(c) || (AEscapeLineEnds && (c == '\r' || c == '\n')) ||
        EscapeAt(value, i) >= 0) {
      out += fmt::format("\\x{{{:02X}}}", static_cast<unsigned char>(c));
      continue;
    }
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// A name holding a control character (only a damaged file has one) cannot be written so that it
// reads back: no key or section of such a name is written.
bool IsWritableName(std::string_view name) {
  for (char c : name)
    if (IsStrayControl(c) || c == '\r' || c == '\n') return false;
  return true;
}

std::string WritableComment(std::string comment) {
  for (char& c : comment)
    if (IsStrayControl(c) || c == '\r' || c == '\n') c = '?';
  return comment;
}

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

std::string IniTrim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string IniNormalizeSection(std::string_view name) {
  std::string r(name);
  for (char& c : r) c = (c == '\\') ? '.' : AsciiLower(c);
  return r;
}

bool IniSameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool IKVXIniParser::TItemSection::IsEmpty() const { return IniTrim(Section).empty(); }

bool IKVXIniParser::TItemKey::IsEmpty() const { return IniTrim(Name).empty() || Value.empty(); }

int32_t IKVXIniParser::TItemKey::AsInteger() const {
  std::string_view s = Value;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 11) return 0;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return 0;
  return int32_t(v);
}

double IKVXIniParser::TItemKey::AsFloat() const {
  if (Value.empty() || IsBlank(Value.front())) return 0;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(Value.c_str(), &end);
  if (end != Value.c_str() + Value.size() || errno == ERANGE) return 0;
  return v;
}

void IKVXIniParser::TItemKey::SetAsFloat(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  Value = buf;
}

size_t TKVXIniParser::TSectionHash::operator()(const std::shared_ptr<TItemSection>& s) const {
  return std::hash<std::string>()(IniNormalizeSection(s->Section));
}

bool TKVXIniParser::TSectionEqual::operator()(const std::shared_ptr<TItemSection>& a,
                                              const std::shared_ptr<TItemSection>& b) const {
  return IniNormalizeSection(a->Section) == IniNormalizeSection(b->Section);
}

TKVXIniParser::TKVXIniParser() = default;
TKVXIniParser::~TKVXIniParser() = default;

TKVXIniParser::TItemList* TKVXIniParser::FindSection(std::string_view ATrimmedName) {
  auto probe = std::make_shared<TItemSection>(std::string(ATrimmedName), std::string());
  return FSections.Find(probe);
}

TKVXIniParser::TItemList& TKVXIniParser::FindOrAddSection(std::string_view ATrimmedName) {
  if (TItemList* list = FindSection(ATrimmedName)) return *list;
  auto section = std::make_shared<TItemSection>(std::string(ATrimmedName), std::string());
  FSections.Add(section, TItemList());
  return *FSections.Find(section);
}

void TKVXIniParser::LoadFromFile(const std::string& AFileName) {
  Clear();
  FContentIssue.clear();
  FSections.Add(std::make_shared<TItemSection>(std::string(), std::string()), TItemList());
  const int fd = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR || AFileName.empty())
      throw EKVXIniFileNotFound(
          fmt::format("Cannot open file \"{}\". {}", AFileName, ErrnoText(err)));
    throw EKVXIniFileError(fmt::format("Cannot open file \"{}\". {}", AFileName, ErrnoText(err)));
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw EKVXIniFileError(fmt::format("Cannot read file \"{}\". {}", AFileName, ErrnoText(err)));
    }
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  LoadFromBytes(bytes);
}

void TKVXIniParser::LoadFromBytes(std::string_view ABytes) {
  Clear();
  FContentIssue.clear();
  std::string text = DecodeFileText(ABytes, FContentIssue);
  if (FContentIssue.empty()) FContentIssue = FindBinaryContent(text);
  ParseText(text);
}

void TKVXIniParser::ParseText(const std::string& AText) {
  Clear();
  auto unnamed = std::make_shared<TItemSection>(std::string(), std::string());
  FSections.Add(unnamed, TItemList());
  TItemList* current = FSections.Find(unnamed);

  const std::vector<std::string> lines = SplitLines(AText);
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string line = lines[n];
    const size_t firstLineNo = n + 1;

    const char q = QuoteCharOf(line);
    std::string comment;
    bool joined = false;
    // A line that starts with '[' never goes on: a quote in a section name opens no value.
    if (q != 0 && !HasClosingQuote(line, q) && !StartsWithBracket(line)) {
      bool inside = true;
      size_t last = n + 1, close = std::string::npos;
      for (; last < lines.size(); ++last)
        if ((close = CloseAtLineEnd(lines[last], q, inside)) != std::string::npos) break;
      if (last < lines.size()) {
        // The value ends at that quote; only a comment can follow it.
        for (++n; n < last; ++n) line += "\r\n" + lines[n];
        std::string_view tail = std::string_view(lines[last]).substr(close + 1);
        line += "\r\n";
        line += std::string_view(lines[last]).substr(0, close + 1);
        if (const size_t semi = tail.find(';'); semi != std::string_view::npos)
          comment = TrimLeft(tail.substr(semi + 1));
        comment = TrimRight(comment);
        joined = true;
      } else if (FContentIssue.empty()) {
        // The line keeps its text as it is, and the lines after it are read as their own.
        FContentIssue = fmt::format("the quoted value of line {} is not closed", firstLineNo);
      }
    }

    line = IniTrim(line);
    if (const size_t semi = joined ? std::string::npos : FindCommentStart(line, q);
        semi != std::string::npos) {
      comment = TrimLeft(std::string_view(line).substr(semi + 1));
      line = TrimRight(std::string_view(line).substr(0, semi));
    }

    if (line.empty()) {
      current->push_back(std::make_unique<TItemBlank>(std::move(comment)));
      continue;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string name = IniTrim(std::string_view(line).substr(1, line.size() - 2));
      if (TItemList* existing = FindSection(name)) {
        current = existing;
      } else {
        auto section = std::make_shared<TItemSection>(std::move(name), std::move(comment));
        FSections.Add(section, TItemList());
        current = FSections.Find(section);
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      std::string name = TrimRight(std::string_view(line).substr(0, eq));
      std::string value = Unquote(TrimLeft(std::string_view(line).substr(eq + 1)), q);
      current->push_back(
          std::make_unique<TItemKey>(std::move(name), std::move(comment), std::move(value)));
    } else {
      current->push_back(std::make_unique<TItemKey>(line, std::move(comment), std::string()));
    }
  }

  for (auto& [section, items] : FSections) {
    while (!items.empty() && items.back()->Type() == TItem::TType::Blank &&
           items.back()->Comment.empty())
      items.pop_back();
  }
}

std::string TKVXIniParser::SaveToText() const {
  std::string out;
  for (const auto& [section, items] : FSections) {
    if (!IsWritableName(section->Section)) continue;
    // A section with nothing to write is left out, header and all.
    auto written = [](const std::unique_ptr<TItem>& item) {
      return !item->IsEmpty() && (item->Type() != TItem::TType::Key ||
                                  IsWritableName(static_cast<const TItemKey&>(*item).Name));
    };
    if (std::none_of(items.begin(), items.end(), written)) continue;
    if (!section->Section.empty()) {
      std::string name = section->Section;
      for (char& c : name)
        if (c == '\\') c = '.';
      out += "\r\n[" + name + "]";
      if (!section->Comment.empty()) out += " ; " + WritableComment(section->Comment);
      out += "\r\n";
    }
    // Empty lines that only skipped keys follow would vanish on the next load: leave them out.
    size_t pendingBlanks = 0;
    for (const auto& item : items) {
      if (item->Type() == TItem::TType::Key) {
        const auto& key = static_cast<const TItemKey&>(*item);
        if (key.IsEmpty() || !IsWritableName(key.Name)) continue;
        // A name opening with '[' and a value closing with ']' would read back as a header.
        const bool bracket = key.Name.front() == '[';
        const bool header = bracket && key.Value.back() == ']';
        std::string line =
            key.Name + " = " +
            (header || NeedsQuotes(key.Value) ? QuoteAlways(key.Value, bracket) : key.Value);
        if (!key.Comment.empty()) line += " ; " + WritableComment(key.Comment);
        for (; pendingBlanks > 0; --pendingBlanks) out += "\r\n";
        out += TrimRight(line) + "\r\n";
      } else if (item->Comment.empty()) {
        ++pendingBlanks;
      } else {
        for (; pendingBlanks > 0; --pendingBlanks) out += "\r\n";
        out += "; " + WritableComment(item->Comment) + "\r\n";
      }
    }
  }
  // The file carries no byte-order mark, not even one that began the first key's name.
  if (out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3);
  return out;
}

void TKVXIniParser::SaveToFile(const std::string& AFileName) {
  const std::string text = SaveToText();
  try {
    WriteFileReplacing(AFileName, text);
  } catch (const EKVXFileWriteError& e) {
    const char* what = e.Step() == TKVXFileWriteStep::Create ? "create" : "write";
    throw EKVXIniFileError(
        fmt::format("Cannot {} file \"{}\". {}", what, AFileName, ErrnoText(e.Errno())));
  }
}

void TKVXIniParser::Clear() { FSections.Clear(); }

std::vector<std::string> TKVXIniParser::GetSectionNames() const {
  std::vector<std::string> names;
  for (const auto& [section, items] : FSections) names.push_back(section->Section);
  return names;
}

IKVXIniParser::TItemKey* TKVXIniParser::GetKey(std::string_view ASection, std::string_view AKey) {
  TItemList& items = FindOrAddSection(IniTrim(ASection));
  const std::string key = IniTrim(AKey);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if ((*it)->Type() == TItem::TType::Key) {
      auto* k = static_cast<TItemKey*>(it->get());
      if (IniSameKey(k->Name, key)) return k;
    }
  }
  items.push_back(std::make_unique<TItemKey>(key, std::string(), std::string()));
  return static_cast<TItemKey*>(items.back().get());
}

std::vector<IKVXIniParser::TItem*> TKVXIniParser::GetSectionItems(std::string_view ASection) {
  TItemList& items = FindOrAddSection(IniTrim(ASection));
  std::vector<TItem*> r;
  r.reserve(items.size());
  for (auto& item : items) r.push_back(item.get());
  return r;
}

std::vector<IKVXIniParser::TItemSection*> TKVXIniParser::GetSubSections(std::string_view APrefix) {
  std::vector<TItemSection*> r;
  for (auto& [section, items] : FSections) {
    const std::string& name = section->Section;
    if (name.size() > APrefix.size() && IniSameKey(name.substr(0, APrefix.size()), APrefix) &&
        (name[APrefix.size()] == '.' || name[APrefix.size()] == '\\'))
      r.push_back(section.get());
  }
  return r;
}

bool TKVXIniParser::SectionExists(std::string_view ASection) {
  return FindSection(IniTrim(ASection)) != nullptr;
}

void TKVXIniParser::EraseSection(std::string_view ASection) {
  FSections.Remove(std::make_shared<TItemSection>(IniTrim(ASection), std::string()));
}

void TKVXIniParser::DeleteKey(std::string_view ASection, std::string_view AKey) {
  TItemList* items = FindSection(IniTrim(ASection));
  if (!items) return;
  const std::string key = IniTrim(AKey);
  std::erase_if(*items, [&](const std::unique_ptr<TItem>& item) {
    return item->Type() == TItem::TType::Key &&
           IniSameKey(static_cast<const TItemKey&>(*item).Name, key);
  });
}

bool TKVXIniParser::KeyExists(std::string_view ASection, std::string_view AKey) {
  TItemList* items = FindSection(IniTrim(ASection));
  if (!items) return false;
  const std::string key = IniTrim(AKey);
  for (auto& item : *items)
    if (item->Type() == TItem::TType::Key &&
        IniSameKey(static_cast<const TItemKey&>(*item).Name, key))
      return true;
  return false;
}

IKVXIniParser::TItemBlank* TKVXIniParser::AddBlank(std::string_view ASection,
                                                   std::string_view AComment) {
  TItemList& items = FindOrAddSection(IniTrim(ASection));
  items.push_back(std::make_unique<TItemBlank>(std::string(AComment)));
  return static_cast<TItemBlank*>(items.back().get());
}

}  // namespace kvx
