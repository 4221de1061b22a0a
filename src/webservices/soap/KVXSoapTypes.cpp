/*
 * Converts SOAP values between C++ and XML text and navigates parsed replies by local name.
 * TKVXSoapWriter appends XML to one string and keeps the start tag open until content or Close
 * arrives, so attributes can still be added. Records are written from their descriptor tables,
 * attributes first and then elements, and each field reads itself from the record's element. Every
 * parser trims whitespace, rejects anything left over and raises EKVXSoapReplyError reporting only
 * the text's length.
 */
#include "webservices/soap/KVXSoapTypes.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "webservices/soap/KVXXmlDocument.h"

namespace kvx {
namespace {

const xmlNode* N(const void* ANode) { return static_cast<const xmlNode*>(ANode); }

// In attributes a double quote is escaped; in text it is kept, since only attributes are delimited
// by it. A carriage return becomes a character reference so that XML line-end normalization on the
// other side does not drop it.
void Escape(std::string& AOut, std::string_view AText, bool AAttribute) {
  for (char c : AText) {
    switch (c) {
      case '&':
        AOut += "&amp;";
        break;
      case '<':
        AOut += "&lt;";
        break;
      case '>':
        AOut += "&gt;";
        break;
      case '"':
        if (AAttribute)
          AOut += "&quot;";
        else
          AOut += c;
        break;
      case '\r':
        AOut += "&#13;";
        break;
      default:
        AOut += c;
    }
  }
}

// All-whitespace or empty text gives an empty view.
std::string_view Trimmed(std::string_view AText) {
  const size_t b = AText.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const size_t e = AText.find_last_not_of(" \t\r\n");
  return AText.substr(b, e - b + 1);
}

// The message gives the kind of value and its size but never the reply text itself.
[[noreturn]] void Bad(const char* AWhat, std::string_view AText) {
  throw EKVXSoapReplyError(
      EKVXException::CreateFmt("Bad %s in the reply (%d bytes)", AWhat, int(AText.size())));
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so January and February count in the previous year and a leap day
  // falls at the year's end. For example, 2000-03-01 gives era 5, yoe 0, doy 0 and 5*146097-719468
  // = 11017.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// Inverse of DaysFromCivil: 11017 gives z 730485, era 5, doe 0, yoe 0, mp 0, so d 1, m 3 and
// 2000-03-01.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

}  // namespace

std::string FormatSoapDateTime(TKVXSoapDateTime AValue) {
  const int64_t ms = AValue.UnixMs;
  // Floor division, so times before 1970 keep a positive rest within the day. For example, -1 ms
  // gives days -1 and rest 86399999, written 1969-12-31T23:59:59.999Z.
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t rest = ms - days * 86400000;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", y, m, d, rest / 3600000,
                     rest / 60000 % 60, rest / 1000 % 60, rest % 1000);
}

TKVXSoapDateTime ParseSoapDateTime(std::string_view AText) {
  const std::string_view t = Trimmed(AText);
  auto num = [&](size_t pos, size_t len) -> int {
    if (pos + len > t.size()) Bad("date", AText);
    int v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      if (t[i] < '0' || t[i] > '9') Bad("date", AText);
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  // The date and time must sit at fixed positions "YYYY-MM-DDTHH:MM:SS"; num also rejects signs
  // and non-digits.
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':')
    Bad("date", AText);
  const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2),
            s = num(17, 2);
  // Hour 24 and second 60 are accepted and simply carried into the next day or minute by the sum
  // below.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 24 || mi > 59 || s > 60) Bad("date", AText);
  size_t pos = 19;
  int64_t ms = 0;
  if (pos < t.size() && t[pos] == '.') {
    size_t digits = 0;
    // Each digit weighs ten times less. Past the third digit scale becomes 0, so ".1234" gives
    // 100+20+3+0 = 123 ms and more digits are read but ignored.
    int64_t scale = 100;
    for (++pos; pos < t.size() && t[pos] >= '0' && t[pos] <= '9'; ++pos, ++digits) {
      ms += (t[pos] - '0') * scale;
      scale /= 10;
    }
    if (digits == 0) Bad("date", AText);
  }
  int64_t offsetMin = 0;
  if (pos < t.size()) {
    if (t[pos] == 'Z' && pos + 1 == t.size()) {
    } else if ((t[pos] == '+' || t[pos] == '-') && pos + 6 == t.size() && t[pos + 3] == ':') {
      // The offset must be exactly "+hh:mm" or "-hh:mm" at the end; it is subtracted below, so
      // "10:00:00+02:00" yields 08:00 UTC.
      offsetMin = num(pos + 1, 2) * 60 + num(pos + 4, 2);
      if (t[pos] == '-') offsetMin = -offsetMin;
    } else {
      Bad("date", AText);
    }
  }
  const int64_t days = DaysFromCivil(y, unsigned(mo), unsigned(d));
  return {((days * 24 + h) * 60 + mi - offsetMin) * 60000 + int64_t(s) * 1000 + ms};
}

std::string_view TKVXSoapNode::LocalName() const { return XmlLocalName(N(FNode)); }

std::string TKVXSoapNode::Text() const { return XmlElementText(N(FNode)); }

bool TKVXSoapNode::IsNil() const {
  std::string v;
  // Any attribute with local name "nil" counts, whatever its namespace.
  return Attribute("nil", v) && (Trimmed(v) == "true" || Trimmed(v) == "1");
}

TKVXSoapNode TKVXSoapNode::Child(std::string_view ALocalName) const {
  return TKVXSoapNode(XmlFirstChildElement(N(FNode), ALocalName));
}

std::vector<TKVXSoapNode> TKVXSoapNode::Children(std::string_view ALocalName) const {
  std::vector<TKVXSoapNode> r;
  if (!FNode) return r;
  for (const xmlNode* n = N(FNode)->children; n; n = n->next)
    if (XmlIsElement(n, ALocalName)) r.emplace_back(n);
  return r;
}

// Matches the attribute's name without its prefix and joins its text children into AValue.
bool TKVXSoapNode::Attribute(std::string_view ALocalName, std::string& AValue) const {
  if (!FNode) return false;
  for (const xmlAttr* a = N(FNode)->properties; a; a = a->next) {
    if (!a->name || std::string_view(reinterpret_cast<const char*>(a->name)) != ALocalName)
      continue;
    AValue.clear();
    for (const xmlNode* c = a->children; c; c = c->next)
      if (c->content) AValue += reinterpret_cast<const char*>(c->content);
    return true;
  }
  return false;
}

// These prefixes are fixed; BuildEnvelope declares ns1 to ns4, and wsse and wsu are declared there
// literally.
std::string_view TKVXSoapWriter::Prefix(TSoapNs ANs) {
  switch (ANs) {
    case TSoapNs::None:
      return "";
    case TSoapNs::Service:
      return "ns1";
    case TSoapNs::Data:
      return "ns2";
    case TSoapNs::Type:
      return "ns3";
    case TSoapNs::Model:
      return "ns4";
    case TSoapNs::Wsse:
      return "wsse";
    case TSoapNs::Wsu:
      return "wsu";
  }
  return "";
}

// Called before anything that ends the start tag; with the tag already closed it adds nothing.
void TKVXSoapWriter::EndStartTag() {
  if (FInStartTag) FOut += '>';
  FInStartTag = false;
}

static void QName(std::string& AOut, std::string_view AName, TSoapNs ANs) {
  const std::string_view prefix = TKVXSoapWriter::Prefix(ANs);
  if (!prefix.empty()) {
    AOut.append(prefix);
    AOut += ':';
  }
  AOut.append(AName);
}

void TKVXSoapWriter::Open(std::string_view AName, TSoapNs ANs) {
  EndStartTag();
  FOut += '<';
  QName(FOut, AName, ANs);
  FInStartTag = true;
}

void TKVXSoapWriter::Attribute(std::string_view AName, TSoapNs ANs, std::string_view AValue) {
  FOut += ' ';
  QName(FOut, AName, ANs);
  FOut += "=\"";
  Escape(FOut, AValue, true);
  FOut += '"';
}

void TKVXSoapWriter::Text(std::string_view AText) {
  EndStartTag();
  Escape(FOut, AText, false);
}

// An element with no content is closed as "<a/>"; otherwise the end tag is written with the name
// given here, which is not checked against Open.
void TKVXSoapWriter::Close(std::string_view AName, TSoapNs ANs) {
  if (FInStartTag) {
    FOut += "/>";
    FInStartTag = false;
    return;
  }
  FOut += "</";
  QName(FOut, AName, ANs);
  FOut += '>';
}

// Produces <name xsi:nil="true"/>; the xsi prefix is declared on the envelope.
void TKVXSoapWriter::Nil(std::string_view AName, TSoapNs ANs) {
  Open(AName, ANs);
  FOut += " xsi:nil=\"true\"";
  Close(AName, ANs);
}

// An unassigned field is skipped unless it is sfRequired. The pass is filtered by AAttributes so
// that one call writes only attributes and the other only content.
void WriteSoapRecordContent(const TRemotable& ARecord, TKVXSoapWriter& AWriter, bool AAttributes) {
  for (const auto& f : ARecord.SoapDesc().Fields) {
    if (HasFlag(f.Flags, TSoapFlag::sfAttribute) != AAttributes) continue;
    if (!f.IsAssigned(ARecord) && !HasFlag(f.Flags, TSoapFlag::sfRequired)) continue;
    f.Write(ARecord, AWriter, f);
  }
}

void WriteSoapRecord(const TRemotable& ARecord, std::string_view AName, TSoapNs ANs,
                     TKVXSoapWriter& AWriter) {
  AWriter.Open(AName, ANs);
  // Attributes go first because the first child element or text closes the start tag they must sit
  // in.
  WriteSoapRecordContent(ARecord, AWriter, true);
  WriteSoapRecordContent(ARecord, AWriter, false);
  AWriter.Close(AName, ANs);
}

void ReadSoapRecord(TRemotable& ARecord, const TKVXSoapNode& ANode) {
  // Every field reads itself; fields whose element or attribute is missing stay unassigned.
  for (const auto& f : ARecord.SoapDesc().Fields) f.Read(ARecord, ANode, f);
}

namespace soap_detail {

std::string FormatInt(int64_t AValue) { return std::to_string(AValue); }

int64_t ParseInt(std::string_view AText, int64_t AMin, int64_t AMax) {
  std::string_view t = Trimmed(AText);
  // The leading '+' is stripped because from_chars does not accept it. For example, " +42 " gives
  // 42, while "+" alone leaves nothing and is rejected.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // A value outside [AMin, AMax] is rejected, so the caller's type range is kept, e.g. 300 for
  // uint8_t.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v < AMin || v > AMax)
    Bad("integer", AText);
  return v;
}

bool ParseBool(std::string_view AText) {
  const std::string_view t = Trimmed(AText);
  // Only these four spellings are accepted, matched exactly after trimming.
  if (t == "true" || t == "1") return true;
  if (t == "false" || t == "0") return false;
  Bad("Boolean", AText);
}

double ParseDouble(std::string_view AText) {
  const std::string_view t = Trimmed(AText);
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Infinities and NaN are rejected even when from_chars reads them.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
    Bad("number", AText);
  return v;
}

// The "{}" format writes the shortest text that reads back as the same double.
std::string FormatDouble(double AValue) { return fmt::format("{}", AValue); }

int ParseEnum(std::string_view AText, std::span<const char* const> ANames) {
  const std::string_view t = Trimmed(AText);
  // The result is the position of the exact, case-sensitive name in ANames; the enum values must
  // follow that order.
  for (size_t i = 0; i < ANames.size(); ++i)
    if (t == ANames[i]) return int(i);
  Bad("enumeration value", AText);
}

}  // namespace soap_detail
}  // namespace kvx
