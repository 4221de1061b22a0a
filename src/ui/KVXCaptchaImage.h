#pragma once
// The captcha picture of the sign-in scenes, from the Base64 text of the captcha service.
// Any thread (QImage, not a widget).

#include <QImage>

#include <string_view>

namespace kvx {

// The decoded picture in whatever format its bytes are; a null image for a text that is no
// Base64 or no picture (never raises).
QImage CaptchaBitmapFromBase64(std::string_view ACaptchaImageBase64);

}  // namespace kvx
