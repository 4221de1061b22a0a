/*
 * Lists the built-in HTTP authentication schemes by name, each with a factory that makes a new
 * authenticator of that scheme: Basic, Digest and NTLM, in that order.
 */
#include "comm/proxy/KVXHttpAuthentication.h"
#include "comm/proxy/KVXIdAuthentication.h"
#include "comm/proxy/KVXIdAuthenticationDigest.h"
#include "comm/proxy/KVXIdAuthenticationNTLM.h"

namespace kvx {

std::vector<TKVXAuthClass> BuiltInAuthenticationClasses() {
  return {
      {"Basic",
       [] { return TKVXPtr<IKVXHttpAuthentication>(MakeKVX<TKVXIdBasicAuthentication>()); }},
      {"Digest",
       [] { return TKVXPtr<IKVXHttpAuthentication>(MakeKVX<TKVXIdDigestAuthentication>()); }},
      {"NTLM", [] { return TKVXPtr<IKVXHttpAuthentication>(MakeKVX<TKVXIdNTLMAuthentication>()); }},
  };
}

}  // namespace kvx
