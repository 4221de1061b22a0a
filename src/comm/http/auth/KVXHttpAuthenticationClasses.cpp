/*
 * Supplies the registry's starting entries, one factory each for Basic, Digest and NTLM. Every
 * call to a factory makes a fresh object behind the interface pointer.
 */
#include "comm/http/auth/KVXHttpAuthentication.h"
#include "comm/http/auth/KVXIdAuthentication.h"
#include "comm/http/auth/KVXIdAuthenticationDigest.h"
#include "comm/http/auth/KVXIdAuthenticationNTLM.h"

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
