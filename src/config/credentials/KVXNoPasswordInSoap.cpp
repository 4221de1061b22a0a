/*
 * Swaps a placeholder in a serialized SOAP request for the encoded password.
 * ReplacePasswordPlaceholder reads the whole request into a string, wipes and frees the original
 * stream, and scans the markup with SecurityPasswordContents to find the text ranges of the
 * WS-Security Password element. It counts placeholder hits inside those ranges and inserts
 * GetEncodedUserPassword only when there is exactly one hit. TWipeOnExit wipes every string that
 * held request or password text on every exit path.
 */
#include "config/credentials/KVXNoPasswordInSoap.h"

#include <algorithm>
#include <vector>

#include "config/credentials/KVXConnectInfosImpl.h"
#include "config/credentials/KVXSecurePasswordStoreImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

constexpr int64_t ReadBlockSize = 1048576;
constexpr int64_t WipeBlockSize = 100;

IKVXSecurePasswordStore& UnitStore() {
  // A function-local static: built once, safely across threads, on first use, and then shared by
  // every caller.
  static const TKVXPtr<IKVXSecurePasswordStore> store(MakeKVX<TKVXSecurePasswordStore>());
  return *store;
}

// Wipes a clear text when the scope ends, however it ends.
struct TWipeOnExit {
  std::string& Text;
  ~TWipeOnExit() { TKVXSecureString::Wipe(Text); }
};

// "wsse:Password" gives "Password". A name without a colon is returned unchanged.
std::string_view LocalName(std::string_view AName) {
  const size_t colon = AName.find(':');
  return colon == std::string_view::npos ? AName : AName.substr(colon + 1);
}

bool IsNameEnd(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

struct TRange {
  size_t Begin, End;
};

// The text contents of Envelope/Header/Security/UsernameToken/Password (by local names); nothing
// when the markup cannot be followed.
std::vector<TRange> SecurityPasswordContents(std::string_view AXml) {
  std::vector<TRange> result;
  std::vector<std::string_view> stack;
  size_t pos = 0;
  auto skipPast = [&](size_t from, std::string_view end) {
    const size_t p = AXml.find(end, from);
    return p == std::string_view::npos ? std::string_view::npos : p + end.size();
  };
  // Each pass moves pos past one comment, CDATA section, processing instruction, declaration or
  // tag. Text between tags is skipped by the find.
  while ((pos = AXml.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = AXml.substr(pos);
    if (rest.starts_with("<!--")) {
      // An unterminated construct sets pos to npos, which the check at the end of the loop turns
      // into an empty result.
      pos = skipPast(pos + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      pos = skipPast(pos + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      pos = skipPast(pos + 2, "?>");
    } else if (rest.starts_with("<!")) {
      pos = skipPast(pos + 2, ">");
    } else if (rest.starts_with("</")) {
      size_t e = pos + 2;
      while (e < AXml.size() && !IsNameEnd(AXml[e])) ++e;
      const std::string_view name = LocalName(AXml.substr(pos + 2, e - pos - 2));
      // A closing tag that does not match the open element drops every range found, so nothing
      // gets replaced.
      if (stack.empty() || stack.back() != name) return {};
      stack.pop_back();
      pos = skipPast(e, ">");
    } else {
      size_t e = pos + 1;
      while (e < AXml.size() && !IsNameEnd(AXml[e])) ++e;
      const std::string_view name = LocalName(AXml.substr(pos + 1, e - pos - 1));
      // Attribute values may hold '>' and '/'.
      char quote = 0;
      for (; e < AXml.size(); ++e) {
        const char c = AXml[e];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      // A tag with no closing '>' outside quotes ends the scan with no ranges.
      if (e >= AXml.size()) return {};
      // A self-closing element is never pushed, so it cannot shift the depth test.
      const bool selfClosing = AXml[e - 1] == '/';
      pos = e + 1;
      if (selfClosing) continue;
      // A stack of exactly four means the element sits directly under UsernameToken, under
      // Security, under Header, under the root Envelope.
      if (name == "Password" && stack.size() == 4 && stack[0] == "Envelope" &&
          stack[1] == "Header" && stack[2] == "Security" && stack[3] == "UsernameToken") {
        // A range is recorded only when the next tag is a closing tag. A Password with child
        // elements or a comment inside yields no range.
        const size_t end = AXml.find('<', pos);
        if (end != std::string_view::npos && AXml.substr(end).starts_with("</"))
          result.push_back({pos, end});
      }
      stack.push_back(name);
    }
    if (pos == std::string_view::npos) return {};
  }
  return result;
}

}  // namespace

std::string GetEncodedUserPassword() {
  const TKVXPtr<IKVXConnectInfos> infos = GetConnectInfosSingleton();
  if (!infos) {
    GlobalUtilsLog()->LogError(nullptr, "GetConnectInfosSingleton returns nil");
    return {};
  }
  const TKVXSecureString stored = infos->GetPassword();
  const std::string address = infos->GetVMMSAddress();
  const std::string login = infos->GetLogin();
  // The account name comes from the login and the server address. An empty decoded password sets
  // the wallet-empty flag.
  std::string decoded = UnitStore().DecodePassword(PasswordAccountName(login, address), stored);
  infos->SetWalletPasswordEmpty(decoded.empty());
  const TKVXSecureString clear = TKVXSecureString::FromString(std::move(decoded));
  return UnitStore().EncodeBase64(clear).ToString();
}

std::unique_ptr<TKVXRequestStream> ReplacePasswordPlaceholder(
    std::unique_ptr<TKVXRequestStream> ARequest) {
  std::string text;
  TWipeOnExit wipeText{text};
  if (ARequest) {
    ARequest->Seek(0, TKVXSeekOrigin::soBeginning);
    // A negative reported size is treated as 0, which gives an empty request.
    text.resize(size_t(std::max<int64_t>(ARequest->GetSize(), 0)));
    size_t done = 0;
    while (done < text.size()) {
      const int64_t n = ARequest->Read(
          text.data() + done, std::min<int64_t>(ReadBlockSize, int64_t(text.size() - done)));
      // A short or failed read ends the loop, and the text is trimmed to the bytes actually read.
      if (n <= 0) break;
      done += size_t(n);
    }
    text.resize(done);
    // The original bytes are zeroed before the stream is freed.
    WipeStream(*ARequest);
    ARequest.reset();
  }

  size_t found = 0, at = 0;
  // Hits are counted across every range. A hit that starts inside a range but runs past its end is
  // not counted.
  for (const TRange& r : SecurityPasswordContents(text))
    for (size_t p = text.find(SSoapPasswordPlaceholder, r.Begin);
         p != std::string::npos && p + SSoapPasswordPlaceholder.size() <= r.End;
         p = text.find(SSoapPasswordPlaceholder, p + 1)) {
      ++found;
      at = p;
    }
  if (found > 1)
    GlobalUtilsLog()->LogWarning(nullptr,
                                 "The SOAP request holds more than one password placeholder; "
                                 "none is replaced");
  // With no hit or several hits, the text goes on unchanged in a new stream.
  if (found != 1) return std::make_unique<TKVXMemoryRequestStream>(text);

  std::string encoded = GetEncodedUserPassword();
  TWipeOnExit wipeEncoded{encoded};
  std::string result;
  TWipeOnExit wipeResult{result};
  // Reserving the full size up front means the appends never reallocate, so no unwiped partial
  // copy is left in a freed buffer.
  result.reserve(text.size() - SSoapPasswordPlaceholder.size() + encoded.size());
  result.append(text, 0, at);
  result.append(encoded);
  result.append(text, at + SSoapPasswordPlaceholder.size());
  return std::make_unique<TKVXMemoryRequestStream>(result);
}

void WipeStream(TKVXRequestStream& AStream) {
  static const uint8_t zeros[WipeBlockSize] = {};
  try {
    AStream.Seek(0, TKVXSeekOrigin::soBeginning);
    const int64_t size = AStream.GetSize();
    // Zeros are written from the start in blocks of 100 bytes. A 250-byte stream gets 100, 100 and
    // 50.
    for (int64_t position = AStream.GetPosition(); position < size;) {
      AStream.Write(zeros, std::min(WipeBlockSize, size - position));
      const int64_t next = AStream.GetPosition();
      if (next <= position) break;  // a stream that does not advance would loop for ever
      position = next;
    }
  } catch (...) {
    // A stream that cannot be written any more has nothing left to wipe through it.
  }
}

}  // namespace kvx
