// Arbitrary bytes as the body of a REST answer, read into one data object of a shape table that
// covers every field kind and response shape (the first byte picks the shape). What reads must
// write a text that reads back to the same writing, and its deep clone must write the same text.
// Later families add their response classes to the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "KVXJX2TestFamily.h"
#include "rest/REST.CommonUtils.Impl.h"
#include "rest/dto/REST.VCC.Impl.h"
#include "rest/json/KVXJX2Reader.h"
#include "rest/json/KVXJX2Writer.h"

namespace {

using TReadShape = kvx::TKVXPtr<kvx::IJX2> (*)(std::string_view);

template <class T>
kvx::TKVXPtr<kvx::IJX2> ReadShape(std::string_view AText) {
  return kvx::TKVXPtr<kvx::IJX2>(kvx::JX2Deserialize<T>(AText));
}

constexpr TReadShape KShapes[] = {
    &ReadShape<kvx::test::TJX2TestAllDto>,
    &ReadShape<kvx::test::TJX2TestNodeDto>,
    &ReadShape<kvx::test::TJX2TestListResponse>,
    &ReadShape<kvx::test::TJX2TestCursorResponse>,
    &ReadShape<kvx::test::TJX2TestIndexedResponse>,
    &ReadShape<kvx::TRestException>,
    // The sign-in family.
    &ReadShape<kvx::TUserToken>,
    &ReadShape<kvx::TCaptchaDto>,
    &ReadShape<kvx::TUserMeDto>,
    &ReadShape<kvx::TUserDto>,
    &ReadShape<kvx::TPrivacyDto>,
    &ReadShape<kvx::TUserFeaturesDto>,
    &ReadShape<kvx::TFileSharingTokenDto>,
    &ReadShape<kvx::TUserVcsListDto>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TReadShape read = KShapes[data[0] % std::size(KShapes)];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto object = read(text);
  if (!object) return 0;
  const std::string written = kvx::JX2Serialize(object);
  if (kvx::JX2Serialize(object->CloneSelf()) != written) std::abort();
  if (written.empty()) return 0;  // nothing to write: the empty body, which is no JSON
  const auto again = read(written);
  if (!again || kvx::JX2Serialize(again) != written) std::abort();
  return 0;
}
