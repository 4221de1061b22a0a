#pragma once
// The REST API client of the server's sign-in resource: password, one-time-password, single
// sign-on, remember-me and API-key logins, token refresh, the request for a one-time password and
// the tokens of the calendar add-in. Every login answers the token record, which the engine
// stores in the connect infos' token store on success. Sign-in callers pass per-call infos with
// Managed false, so that no stale token goes with a login. Threads: KVXRESTService.h.

#include "rest/clients/KVXRESTService.h"
#include "rest/dto/REST.VCC.h"

namespace kvx {

// Request objects as the callers build them: GenerateOtp TLoginRequestOtpDto; the authorization
// code logins TLoginWithAuthorizationCodeDto; LoginWithOtp TLoginWithOtpDto; the password logins
// TLoginWithPasswordAndCaptchaDto; the remember-me logins TLoginWithRememberMeTokenDto;
// GetOutlookTokens none (a managed call); the others the caller's (TRefreshTokenDto for the
// refresh calls).
#define KVX_REST_ENDPOINTS_LoginServiceREST(E)                                                    \
  E(GenerateOtp, "POST", "/login/otp/send-request", IKVXJX2Response, TKVXJX2Response)             \
  E(GetOutlookTokens, "GET", "/outlook/login/tokens", IUserToken, TUserToken)                     \
  E(LoginWithApiKey, "POST", "/v1/login/apikey", IUserToken, TUserToken)                          \
  E(LoginWithAuthorizationCode, "POST", "/login/sso", IUserToken, TUserToken)                     \
  E(LoginWithAuthorizationCode_1, "POST", "/v1/login/authorization-code", IUserToken, TUserToken) \
  E(LoginWithOtp, "POST", "/login/otp", IUserToken, TUserToken)                                   \
  E(LoginWithPassword, "POST", "/login/password", IUserToken, TUserToken)                         \
  E(LoginWithPassword_1, "POST", "/v1/login/password", IUserToken, TUserToken)                    \
  E(LoginWithRememberMeToken, "POST", "/login/remember-me-token", IUserToken, TUserToken)         \
  E(LoginWithRememberMeToken_1, "POST", "/v1/login/remember-me-token", IUserToken, TUserToken)    \
  E(RefreshToken, "POST", "/login/refresh-token", IUserToken, TUserToken)                         \
  E(RefreshToken_1, "POST", "/v1/login/refresh", IUserToken, TUserToken)

class IKVXLoginServiceREST : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{FE8F5AC5-46C5-A2FA-5FCD-137D97ECD234}");
  KVX_REST_INTERFACE_ENDPOINTS(KVX_REST_ENDPOINTS_LoginServiceREST)
};

}  // namespace kvx
