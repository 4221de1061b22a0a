/*
 * Splits a line into tokens, looks up an executor for the first token in a case-folded map behind
 * a mutex, and runs it under the interpreter's own lock, logging the command name and any result.
 * The interpreter only asks an executor getter, so any getter can stand behind it.
 */
#include "foundation/os/KVXCommandLineImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// Folds only ASCII A to Z; other bytes, UTF-8 included, stay as they are, so "DIAL" and "dial"
// share one key.
std::string LowerCase(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }

}  // namespace

TKVXCommandTokens SplitCommandLine(const std::string& ALine) {
  TKVXCommandTokens tokens;
  size_t i = 0;
  const size_t n = ALine.size();
  while (i < n) {
    while (i < n && (IsSeparator(ALine[i]) || ALine[i] == '\0')) ++i;
    if (i >= n) break;
    std::string token;
    // An unclosed quote runs to the end of the line; a closing quote ends the token even with no
    // blank after it, so "ab"cd gives the two tokens ab and cd.
    if (ALine[i] == '"') {
      ++i;
      while (i < n) {
        if (ALine[i] == '"') {
          if (i + 1 < n && ALine[i + 1] == '"') {
            token += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        token += ALine[i++];
      }
    } else {
      while (i < n && !IsSeparator(ALine[i]) && ALine[i] != '\0') token += ALine[i++];
    }
    // A quoted "" makes an empty token, dropped here, which keeps tokens[0] non-empty for
    // GetExecutor's assertion.
    if (!token.empty()) tokens.push_back(std::move(token));
  }
  return tokens;
}

TKVXPtr<IKVXCommandLineExecutor> TKVXCommandLineMap::GetExecutor(const std::string& ACommand) {
  KVX_ASSERT(!ACommand.empty(), "com1");
  std::lock_guard lock(FLock);
  auto it = FCommandLineMap.find(LowerCase(ACommand));
  return it == FCommandLineMap.end() ? TKVXPtr<IKVXCommandLineExecutor>() : it->second;
}

void TKVXCommandLineMap::AddExecutor(const std::string& ACommand,
                                     const TKVXPtr<IKVXCommandLineExecutor>& AExecutor) {
  KVX_ASSERT(!ACommand.empty(), "c");
  KVX_ASSERT(AExecutor, "e");
  std::lock_guard lock(FLock);
  FCommandLineMap.emplace(LowerCase(ACommand), AExecutor);  // an existing name is kept
}

std::vector<std::string> TKVXCommandLineMap::GetCommandList() {
  std::lock_guard lock(FLock);
  std::vector<std::string> names;
  // std::map yields the names sorted by byte value.
  for (auto& [name, executor] : FCommandLineMap) names.push_back(name);
  return names;
}

TKVXCommandLineInterpreter::TKVXCommandLineInterpreter(
    TKVXPtr<IKVXCommandLineExecutorGetter> ACommandLineMap)
    : FCommandLineMap(std::move(ACommandLineMap)) {
  KVX_ASSERT(FCommandLineMap, "m");
}

void TKVXCommandLineInterpreter::Interpret(const std::string& ACommandLine, std::string& AResult) {
  const TKVXCommandTokens tokens = SplitCommandLine(ACommandLine);
  // Lines carry chat text, DTMF and PIN codes: only the command name is logged.
  UtilsLogInfo(this, "Command line: %s", tokens.empty() ? std::string() : tokens[0]);
  AResult.clear();
  if (tokens.empty()) return;
  auto logResult = [this, &AResult] {
    if (!AResult.empty()) UtilsLogInfo(this, "Command result: %s", AResult);
  };
  try {
    // Held across Execute, so commands run one at a time; being recursive, it lets an executor
    // call Interpret again on the same thread.
    std::lock_guard lock(FLock);
    TKVXPtr<IKVXCommandLineExecutor> executor = FCommandLineMap->GetExecutor(tokens[0]);
    if (!executor) throw EKVXUnknownCommandException(tokens[0]);
    executor->Execute(tokens, AResult);
  } catch (...) {
    // Whatever the executor wrote before throwing is still logged; an unknown command leaves
    // AResult empty, so nothing is.
    logResult();
    throw;
  }
  logResult();
}

TKVXPtr<IKVXCommandLineMap> NewCommandLineMap() { return MakeKVX<TKVXCommandLineMap>(); }
TKVXPtr<IKVXCommandLineInterpreter> NewCommandLineInterpreter(
    const TKVXPtr<IKVXCommandLineExecutorGetter>& ACommandLineMap) {
  return MakeKVX<TKVXCommandLineInterpreter>(ACommandLineMap);
}

}  // namespace kvx
