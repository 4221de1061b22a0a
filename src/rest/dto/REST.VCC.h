#pragma once
// The sign-in family of the REST API's data objects: the login requests with the device
// description every login sends, the captcha, and the user's own records. The token record every
// login answers is IUserToken (config/credentials/KVXUserToken.h). Members that a caller does not
// set are left out of a request body. Filled by one thread, then read (a clone crosses threads).

#include <string>

#include "config/credentials/KVXUserToken.h"
#include "rest/engine/KVXRESTEngine.h"

namespace kvx {

class IKVXDeviceInfos;

// installUid: the installation's GUID without braces. type: the platform text. protocolVersion:
// the client's protocol version text. metadata: "os", "language", "timezone"; nil (not written)
// when the device infos have no detail record.
#define KVX_JX2_FIELDS_DeviceInfoDto(F) \
  F(Scalar, installUid)                 \
  F(Scalar, type)                       \
  F(Scalar, protocolVersion)            \
  F(ValueDic, metadata)
KVX_JX2_INTERFACE(IDeviceInfoDto, IJX2, KVX_JX2_FIELDS_DeviceInfoDto);

// Requests. Each carries one secret (password, otp, rememberMeToken or code) and deviceInfo; the
// password and one-time-password logins always send the captcha pair ("" without a captcha).
// rememberMe is never set, so never sent.
#define KVX_JX2_FIELDS_LoginWithPasswordAndCaptchaDto(F) \
  F(Scalar, captcha)                                     \
  F(Scalar, password)                                    \
  F(Scalar, rememberMe)                                  \
  F(Scalar, challenge)                                   \
  F(Object, deviceInfo, IDeviceInfoDto, TDeviceInfoDto)  \
  F(Scalar, username)
KVX_JX2_INTERFACE(ILoginWithPasswordAndCaptchaDto, IKVXJX2Request,
                  KVX_JX2_FIELDS_LoginWithPasswordAndCaptchaDto);

#define KVX_JX2_FIELDS_LoginWithOtpDto(F)               \
  F(Scalar, login)                                      \
  F(Scalar, captcha)                                    \
  F(Scalar, challenge)                                  \
  F(Object, deviceInfo, IDeviceInfoDto, TDeviceInfoDto) \
  F(Scalar, otp)
KVX_JX2_INTERFACE(ILoginWithOtpDto, IKVXJX2Request, KVX_JX2_FIELDS_LoginWithOtpDto);

// login: the login name, or the e-mail address given at sign-up.
#define KVX_JX2_FIELDS_LoginRequestOtpDto(F) F(Scalar, login)
KVX_JX2_INTERFACE(ILoginRequestOtpDto, IKVXJX2Request, KVX_JX2_FIELDS_LoginRequestOtpDto);

#define KVX_JX2_FIELDS_LoginWithRememberMeTokenDto(F)   \
  F(Object, deviceInfo, IDeviceInfoDto, TDeviceInfoDto) \
  F(Scalar, rememberMeToken)
KVX_JX2_INTERFACE(ILoginWithRememberMeTokenDto, IKVXJX2Request,
                  KVX_JX2_FIELDS_LoginWithRememberMeTokenDto);

// code: the authorization code the single sign-on page returned.
#define KVX_JX2_FIELDS_LoginWithAuthorizationCodeDto(F) \
  F(Object, deviceInfo, IDeviceInfoDto, TDeviceInfoDto) \
  F(Scalar, code)
KVX_JX2_INTERFACE(ILoginWithAuthorizationCodeDto, IKVXJX2Request,
                  KVX_JX2_FIELDS_LoginWithAuthorizationCodeDto);

#define KVX_JX2_FIELDS_RefreshTokenDto(F) \
  F(Scalar, refreshToken)                 \
  F(Scalar, username)
KVX_JX2_INTERFACE(IRefreshTokenDto, IKVXJX2Request, KVX_JX2_FIELDS_RefreshTokenDto);

// password: the confirmation in its hashed form ("scryptsha1:..."), never as typed.
#define KVX_JX2_FIELDS_UserDeleteMyAccountDto(F) F(Scalar, password)
KVX_JX2_INTERFACE(IUserDeleteMyAccountDto, IKVXJX2Request, KVX_JX2_FIELDS_UserDeleteMyAccountDto);

// Responses. Members no part of the client reads are stored as they arrive.
#define KVX_JX2_FIELDS_CaptchaDto(F) \
  F(Scalar, challenge)               \
  F(Scalar, captchaImageBase64)
KVX_JX2_INTERFACE(ICaptchaDto, IKVXJX2Response, KVX_JX2_FIELDS_CaptchaDto);

// features: feature name to text value; read them through UserFeatureIsOn.
#define KVX_JX2_FIELDS_UserMeDto(F) \
  F(Scalar, isManager)              \
  F(Scalar, isUserManager)          \
  F(Scalar, isSystemAdmin)          \
  F(Scalar, source)                 \
  F(Scalar, timeZoneID)             \
  F(Scalar, language)               \
  F(Scalar, lastName)               \
  F(Scalar, firstName)              \
  F(ValueDic, features)             \
  F(ValueList, customersManager)    \
  F(Scalar, email)
KVX_JX2_INTERFACE(IUserMeDto, IKVXJX2Response, KVX_JX2_FIELDS_UserMeDto);

#define KVX_JX2_FIELDS_UserDto(F) \
  F(Scalar, firstName)            \
  F(Scalar, lastName)             \
  F(Scalar, email)
KVX_JX2_INTERFACE(IUserDto, IKVXJX2Response, KVX_JX2_FIELDS_UserDto);

#define KVX_JX2_FIELDS_PrivacyDto(F) \
  F(Scalar, gdprFullText)            \
  F(Scalar, gdprText)                \
  F(Scalar, privacyUrl)
KVX_JX2_INTERFACE(IPrivacyDto, IKVXJX2Response, KVX_JX2_FIELDS_PrivacyDto);

#define KVX_JX2_FIELDS_FeatureDto(F) \
  F(Scalar, value)                   \
  F(Scalar, key)
KVX_JX2_INTERFACE(IFeatureDto, IJX2, KVX_JX2_FIELDS_FeatureDto);

#define KVX_JX2_FIELDS_UserFeaturesDto(F) F(ObjList, features, TFeatureDto)
KVX_JX2_INTERFACE(IUserFeaturesDto, IKVXJX2Response, KVX_JX2_FIELDS_UserFeaturesDto);

// token, clientId and baseUrl are read through their text form, whatever scalar arrives.
#define KVX_JX2_FIELDS_FileSharingTokenDto(F) \
  F(Scalar, token)                            \
  F(Scalar, clientId)                         \
  F(Scalar, expiresInSeconds)                 \
  F(Scalar, type)                             \
  F(Scalar, baseUrl)
KVX_JX2_INTERFACE(IFileSharingTokenDto, IKVXJX2Response, KVX_JX2_FIELDS_FileSharingTokenDto);

#define KVX_JX2_FIELDS_UserVcsListDto(F) F(ValueList, servers)
KVX_JX2_INTERFACE(IUserVcsListDto, IKVXJX2Response, KVX_JX2_FIELDS_UserVcsListDto);

// The device description of a login request, from AInfos (the process's device infos when
// omitted): installUid without its enclosing braces, metadata only when the infos have their
// detail record. Never fails; nil infos give an empty description.
TKVXPtr<IDeviceInfoDto> GetDeviceInfoDto();
TKVXPtr<IDeviceInfoDto> GetDeviceInfoDto(const TKVXPtr<IKVXDeviceInfos>& AInfos);

// Whether the feature AName of a user's record is on: only for the exact text "true" ("True", a
// JSON true or an absent entry are off). Every reader of the features asks this.
bool UserFeatureIsOn(const TKVXPtr<IJX2StrValueDic>& AFeatures, const std::string& AName);
bool UserFeatureIsOn(const TKVXPtr<IUserMeDto>& AUser, const std::string& AName);

}  // namespace kvx
