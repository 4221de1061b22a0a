// Cuts SVG fragments out of arbitrary template texts: a fragment, when found, lies inside the
// text, starts with "<", holds the id text and ends with the first "</svg>" after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/html/DadovOrovor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t idLength = data[0] % 16;
  if (size < 1 + idLength) return 0;
  const std::string id(reinterpret_cast<const char*>(data + 1), idLength);
  const std::string text(reinterpret_cast<const char*>(data + 1 + idLength), size - 1 - idLength);
  const std::string cut = kvx::CutSVGFragment(text, id);
  if (cut.empty()) return 0;
  const std::string idText = "id=\"" + id + "\"";
  const size_t at = text.find(cut);
  if (at == std::string::npos || cut[0] != '<' || cut.find(idText) == std::string::npos ||
      cut.size() < 6 || cut.compare(cut.size() - 6, 6, "</svg>") != 0)
    std::abort();
  if (cut.find("</svg>", cut.find(idText) + idText.size()) != cut.size() - 6) std::abort();
  return 0;
}
