#pragma once
// The built-in rules every page starts from (the layout engine ships none). Any thread.

namespace kvx {
extern const char* const KVXHtmlUserAgentCss;
}  // namespace kvx
