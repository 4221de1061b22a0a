/*
 * Decodes Base64 text strictly and loads the bytes as a picture; a decoding error or an empty
 * result leaves the image null.
 */
#include "ui/KVXCaptchaImage.h"

#include <QByteArray>

namespace kvx {

QImage CaptchaBitmapFromBase64(std::string_view ACaptchaImageBase64) {
  const auto decoded = QByteArray::fromBase64Encoding(
      QByteArray(ACaptchaImageBase64.data(), qsizetype(ACaptchaImageBase64.size())),
      QByteArray::AbortOnBase64DecodingErrors);
  QImage image;
  if (decoded && !decoded.decoded.isEmpty()) image.loadFromData(decoded.decoded);
  return image;
}

}  // namespace kvx
