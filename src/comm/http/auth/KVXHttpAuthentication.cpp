/*
 * Holds one process-wide list of scheme classes behind a mutex, seeded with the built-in classes
 * on first use. Registering replaces any class of the same scheme, and lookups return a copy of
 * the entry. Challenges are matched in the order the server sent them.
 */
#include "comm/http/auth/KVXHttpAuthentication.h"

#include <mutex>

#include "foundation/text/KVXStrUtils.h"

namespace kvx {
namespace {

struct TRegistry {
  std::mutex Lock;
  std::vector<TKVXAuthClass> Classes;
};

bool SameScheme(const std::string& A, const std::string& B) {
  // Lengths are compared first, so only names of equal length reach the case-blind comparison.
  return A.size() == B.size() && SameTextAscii(A, B);
}

TRegistry& Registry() {
  // Allocated once and never deleted, so the registry outlives static destructors. The language
  // makes this one-time initialization thread-safe.
  static TRegistry* registry = [] {
    auto* r = new TRegistry;  // kept to the end: clients may authenticate during exit
    r->Classes = BuiltInAuthenticationClasses();
    return r;
  }();
  return *registry;
}

}  // namespace

void RegisterAuthenticationClass(const std::string& AScheme, TKVXAuthenticationFactory AFactory) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  std::erase_if(r.Classes, [&](const TKVXAuthClass& c) { return SameScheme(c.Scheme, AScheme); });
  r.Classes.push_back({AScheme, std::move(AFactory)});
}

void UnregisterAuthenticationClass(const std::string& AScheme) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  std::erase_if(r.Classes, [&](const TKVXAuthClass& c) { return SameScheme(c.Scheme, AScheme); });
}

TKVXAuthClass FindAuthenticationClass(const std::string& AScheme) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  for (const TKVXAuthClass& c : r.Classes)
    if (SameScheme(c.Scheme, AScheme)) return c;
  return {};
}

std::string ChallengeScheme(const std::string& AChallenge) {
  const size_t start = AChallenge.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  // The scheme ends at the first blank or comma, so "NTLM, Basic" gives "NTLM". Without such a
  // terminator the scheme is the rest of the string.
  const size_t end = AChallenge.find_first_of(" \t,", start);
  return AChallenge.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TKVXAuthClass FindAuthClassForChallenges(const std::vector<std::string>& AChallenges) {
  for (const std::string& challenge : AChallenges)
    if (TKVXAuthClass c = FindAuthenticationClass(ChallengeScheme(challenge))) return c;
  return {};
}

}  // namespace kvx
