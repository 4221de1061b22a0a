// The texts the credential store reads from outside: Base64 of stored password forms and the
// serialized SOAP request scanned for the password placeholder. Without a signed-in user the
// placeholder is replaced by the empty text, so the output is the input, or the input less one
// placeholder.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/credentials/KVXNoPasswordInSoap.h"
#include "config/credentials/KVXSecureString.h"
#include "config/credentials/SCrypt.h"

using namespace kvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  try {
    const TKVXBytes bytes = TScrypt::Base64Decode(input);
    if (bytes.size() > input.size()) std::abort();
    const std::string again = TScrypt::Base64Encode(bytes);
    if (TScrypt::Base64Decode(again) != bytes) std::abort();
    // Accepted text is the alphabet, with fill and line ends only at its end.
    std::string_view text = input;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    for (char c : text)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/') std::abort();
    if (text.size() % 4 == 1) std::abort();
  } catch (const EScryptException&) {
  }
  try {
    TKVXSecureString::FromString(input).FromBase64();
  } catch (const EScryptException&) {
  }
  auto out = ReplacePasswordPlaceholder(std::make_unique<TKVXMemoryRequestStream>(input));
  const auto* memory = static_cast<TKVXMemoryRequestStream*>(out.get());
  const std::string_view result = memory->Content();
  if (result != input) {
    if (result.size() + SSoapPasswordPlaceholder.size() != input.size()) std::abort();
    const size_t at = input.find(SSoapPasswordPlaceholder);
    if (at == std::string::npos) std::abort();
  }
  return 0;
}
