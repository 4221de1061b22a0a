/*
 * Declares the concrete classes behind the sign-in data-object interfaces of REST.VCC.h. Each
 * KVX_JX2_CLASS line pairs a class with its base, the interface it implements and its field list
 * from REST.VCC.h. The base tells how an object is used. Login and other request bodies derive
 * from TKVXJX2Request. Answers derive from TKVXJX2Response, whose constructor gives them call
 * infos.
 */
#pragma once
// The classes of the REST API's sign-in data objects (interfaces: REST.VCC.h).

#include "rest/dto/REST.VCC.h"
#include "rest/engine/KVXJX2RequestResponse.h"

namespace kvx {

// A plain TIJX2 base, not a request, because it is sent only nested as the deviceInfo member of
// the login requests.
KVX_JX2_CLASS(TDeviceInfoDto, TIJX2, IDeviceInfoDto, KVX_JX2_FIELDS_DeviceInfoDto);

KVX_JX2_CLASS(TLoginWithPasswordAndCaptchaDto, TKVXJX2Request, ILoginWithPasswordAndCaptchaDto,
              KVX_JX2_FIELDS_LoginWithPasswordAndCaptchaDto);
KVX_JX2_CLASS(TLoginWithOtpDto, TKVXJX2Request, ILoginWithOtpDto, KVX_JX2_FIELDS_LoginWithOtpDto);
KVX_JX2_CLASS(TLoginRequestOtpDto, TKVXJX2Request, ILoginRequestOtpDto,
              KVX_JX2_FIELDS_LoginRequestOtpDto);
KVX_JX2_CLASS(TLoginWithRememberMeTokenDto, TKVXJX2Request, ILoginWithRememberMeTokenDto,
              KVX_JX2_FIELDS_LoginWithRememberMeTokenDto);
KVX_JX2_CLASS(TLoginWithAuthorizationCodeDto, TKVXJX2Request, ILoginWithAuthorizationCodeDto,
              KVX_JX2_FIELDS_LoginWithAuthorizationCodeDto);
KVX_JX2_CLASS(TRefreshTokenDto, TKVXJX2Request, IRefreshTokenDto, KVX_JX2_FIELDS_RefreshTokenDto);
KVX_JX2_CLASS(TUserDeleteMyAccountDto, TKVXJX2Request, IUserDeleteMyAccountDto,
              KVX_JX2_FIELDS_UserDeleteMyAccountDto);

// The answer of every login call. Any endpoint whose response type it is renews the tokens held
// by the connect infos' REST token store.
KVX_JX2_CLASS(TUserToken, TKVXJX2Response, IUserToken, KVX_JX2_FIELDS_UserToken);
KVX_JX2_CLASS(TCaptchaDto, TKVXJX2Response, ICaptchaDto, KVX_JX2_FIELDS_CaptchaDto);
KVX_JX2_CLASS(TUserMeDto, TKVXJX2Response, IUserMeDto, KVX_JX2_FIELDS_UserMeDto);
KVX_JX2_CLASS(TUserDto, TKVXJX2Response, IUserDto, KVX_JX2_FIELDS_UserDto);
KVX_JX2_CLASS(TPrivacyDto, TKVXJX2Response, IPrivacyDto, KVX_JX2_FIELDS_PrivacyDto);
// A plain TIJX2 base because it only appears as an item of TUserFeaturesDto's features list.
KVX_JX2_CLASS(TFeatureDto, TIJX2, IFeatureDto, KVX_JX2_FIELDS_FeatureDto);
KVX_JX2_CLASS(TUserFeaturesDto, TKVXJX2Response, IUserFeaturesDto, KVX_JX2_FIELDS_UserFeaturesDto);
KVX_JX2_CLASS(TFileSharingTokenDto, TKVXJX2Response, IFileSharingTokenDto,
              KVX_JX2_FIELDS_FileSharingTokenDto);
KVX_JX2_CLASS(TUserVcsListDto, TKVXJX2Response, IUserVcsListDto, KVX_JX2_FIELDS_UserVcsListDto);

}  // namespace kvx
