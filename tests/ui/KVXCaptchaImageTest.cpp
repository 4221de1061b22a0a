/*
 * Checks that CaptchaBitmapFromBase64 turns the base64 text of an encoded picture back into an
 * image of the same size and pixels, and gives a null image for text that is not base64, for empty
 * text, and for base64 of bytes that are not a picture.
 */
#include "ui/KVXCaptchaImage.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace kvx {
namespace {

TEST(KVXCaptchaImage, APictureDecodesAndGarbageGivesNothing) {
  QImage source(40, 12, QImage::Format_RGB32);
  source.fill(Qt::darkGreen);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(source.save(&buffer, "PNG"));
  const QByteArray text = png.toBase64();
  const QImage image =
      CaptchaBitmapFromBase64(std::string_view(text.constData(), size_t(text.size())));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), source.size());
  EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::darkGreen));

  const QByteArray notPicture = QByteArray("hello, not a picture").toBase64();
  // Each bad input is streamed into the failure message so that a failing case names itself.
  for (std::string_view bad : {std::string_view("!!! not base64 ***"), std::string_view(""),
                               std::string_view(notPicture.constData(), size_t(notPicture.size()))})
    EXPECT_TRUE(CaptchaBitmapFromBase64(bad).isNull()) << bad;
}

}  // namespace
}  // namespace kvx
