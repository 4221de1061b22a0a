#pragma once
// The authentication seam of the HTTP client: one object per scheme answers the challenges of
// a server (401) or a proxy (407) step by step, and classes are registered by scheme name.
// An object is used by the thread of its client; the registry from any thread.

#include <functional>
#include <string>
#include <vector>

#include "config/credentials/KVXSecureString.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

// What the client does after a challenge: ask the program (the user) for credentials, send the
// request again with the next Authentication value, or give up.
enum class TKVXAuthWhatsNext { wnAskTheProgram, wnDoRequest, wnFail };

class IKVXHttpAuthentication : public virtual IKVXInterface {
 public:
  virtual std::string GetScheme() = 0;  // as registered: "Basic", "Digest", "NTLM"
  // The request the next Authentication value is for; ABody is its entity body.
  virtual void SetRequest(const std::string& AMethod, const std::string& AUri,
                          const std::string& ABody) = 0;
  // The header values of the last 401 or 407 (WWW-Authenticate or Proxy-Authenticate).
  virtual void SetChallenges(const std::vector<std::string>& AChallenges) = 0;
  virtual TKVXAuthWhatsNext DoNext() = 0;
  // The value of the Authorization or Proxy-Authorization field to send.
  virtual std::string Authentication() = 0;
  // True when the exchange needs the same connection for all its steps.
  virtual bool KeepAlive() = 0;
  virtual int GetSteps() = 0;
  virtual void Reset() = 0;
  virtual std::string GetUsername() = 0;
  virtual void SetUsername(const std::string& AValue) = 0;
  virtual TKVXSecureString GetPassword() = 0;
  virtual void SetPassword(const TKVXSecureString& AValue) = 0;
};

using TKVXAuthenticationFactory = std::function<TKVXPtr<IKVXHttpAuthentication>()>;

struct TKVXAuthClass {
  std::string Scheme;
  TKVXAuthenticationFactory Create;
  explicit operator bool() const { return bool(Create); }
};

// Replaces the class of AScheme (compared ignoring ASCII case).
void RegisterAuthenticationClass(const std::string& AScheme, TKVXAuthenticationFactory AFactory);
void UnregisterAuthenticationClass(const std::string& AScheme);
TKVXAuthClass FindAuthenticationClass(const std::string& AScheme);
// The class of the first challenge whose scheme is registered; empty when none is.
TKVXAuthClass FindAuthClassForChallenges(const std::vector<std::string>& AChallenges);
// The scheme word of a challenge: "Digest realm=..." -> "Digest".
std::string ChallengeScheme(const std::string& AChallenge);

// The classes the registry starts with.
std::vector<TKVXAuthClass> BuiltInAuthenticationClasses();

}  // namespace kvx
