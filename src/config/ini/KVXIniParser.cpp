#include "config/ini/KVXIniParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// UTF-8 text of a file's bytes. A byte-order mark names UTF-8 or UTF-16; without one the bytes
// are UTF-8, and a byte that is not part of a UTF-8 sequence is taken as Latin-1, so a file an
// older program wrote in an 8-bit code page keeps its letters.
std::string DecodeFileText(std::string_view bytes, std::string& issue) {
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  std::string out;
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    std::string_view body = bytes.substr(2);
    if (body.size() % 2 != 0) issue = "the UTF-16 text ends in the middle of a character";
    bool unpaired = false;
    std::string text = Utf16ToUtf8(body, bytes[0] == '\xFF', &unpaired);
    if (unpaired && issue.empty()) issue = "the UTF-16 text holds an unpaired surrogate";
    // Marks further in (files joined together) are dropped like the first.
    for (size_t at; (at = text.find("\xEF\xBB\xBF")) != std::string::npos;) text.erase(at, 3);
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

// A text file holds no control characters besides tab, line ends, vertical tab and form feed.
std::string FindBinaryContent(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
      return fmt::format("binary data (control character 0x{:02X} at character {})", c, i);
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

// True when a quote character of the value closes a quoted run. Inside a run a doubled quote
// stands for one quote and closes nothing, so a value holding a quote and a line break reads
// back as the writer wrote it.
bool HasClosingQuote(std::string_view line, char q) {
  bool inside = false;
  for (size_t i = line.find('='); i < line.size(); ++i) {
    if (line[i] != q) continue;
    if (!inside) {
      inside = true;
    } else if (i + 1 < line.size() && line[i + 1] == q) {
      ++i;
    } else {
      return true;
    }
  }
  return false;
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
  return out;
}

bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  // A CR alone would end the line on reading just like a line feed.
  return value.find_first_of(";='\"\n\r") != std::string_view::npos;
}

std::string QuoteAlways(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string QuoteValue(std::string_view value) {
  return NeedsQuotes(value) ? QuoteAlways(value) : std::string(value);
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

    char q = 0;
    const size_t sep = line.find_first_of("=;");
    if (sep != std::string::npos && line[sep] == '=') {
      size_t v = sep + 1;
      while (v < line.size() && IsBlank(line[v])) ++v;
      if (v < line.size() && (line[v] == '"' || line[v] == '\'')) q = line[v];
    }
    if (q != 0) {
      while (!HasClosingQuote(line, q) && n + 1 < lines.size()) {
        line += "\r\n";
        line += lines[++n];
      }
      if (!HasClosingQuote(line, q) && FContentIssue.empty())
        FContentIssue = fmt::format("the quoted value of line {} is not closed", firstLineNo);
    }

    line = IniTrim(line);
    std::string comment;
    const size_t semi = FindCommentStart(line, q);
    if (semi != std::string::npos) {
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
    bool allEmpty = true;
    for (const auto& item : items)
      if (!item->IsEmpty()) {
        allEmpty = false;
        break;
      }
    if (allEmpty) continue;
    if (!section->Section.empty()) {
      std::string name = section->Section;
      for (char& c : name)
        if (c == '\\') c = '.';
      out += "\r\n[" + name + "]";
      if (!section->Comment.empty()) out += " ; " + section->Comment;
      out += "\r\n";
    }
    // Empty lines that only skipped keys follow would vanish on the next load: leave them out.
    size_t pendingBlanks = 0;
    for (const auto& item : items) {
      if (item->Type() == TItem::TType::Key) {
        const auto& key = static_cast<const TItemKey&>(*item);
        if (key.IsEmpty()) continue;
        // A name opening with '[' and a value closing with ']' would read back as a header.
        const bool header = !key.Name.empty() && key.Name.front() == '[' && key.Value.back() == ']';
        std::string line =
            key.Name + " = " + (header ? QuoteAlways(key.Value) : QuoteValue(key.Value));
        if (!key.Comment.empty()) line += " ; " + key.Comment;
        for (; pendingBlanks > 0; --pendingBlanks) out += "\r\n";
        out += TrimRight(line) + "\r\n";
      } else if (item->Comment.empty()) {
        ++pendingBlanks;
      } else {
        for (; pendingBlanks > 0; --pendingBlanks) out += "\r\n";
        out += "; " + item->Comment + "\r\n";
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
