// The three content readers of the in-meeting values (rights, comm user, group list) on
// arbitrary bytes; the first byte picks the reader. A refusal is EKVXStreamReadError and nothing
// else; an accepted content must serialize again to the bytes that were read.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/reports/KVXRtlErrors.h"
#include "meeting/inmeeting/KVXCommUserImpl.h"
#include "meeting/inmeeting/KVXGroupListImpl.h"
#include "meeting/inmeeting/KVXInMeetingRightsImpl.h"

using namespace kvx;

namespace {

int32_t IntAt(const std::string& AText, size_t AOffset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(AText[AOffset + size_t(i)]);
  return int32_t(v);
}

void CheckRights(const std::string& AContent) {
  const auto object = MakeKVX<TKVXInMeetingRightsFactory>()->CreateObject(AContent);
  const auto rights = Supports<IKVXInMeetingRights>(object);
  const auto serializable = Supports<IKVXSerializable>(object);
  if (!rights || !serializable) abort();
  const std::string back = serializable->Serialize();
  if (back.size() != 1) abort();
  if (AContent.empty() ? back[0] != '\0' : back[0] != AContent[0]) abort();
}

void CheckCommUser(const std::string& AContent) {
  TKVXPtr<IKVXInterface> object;
  try {
    object = MakeKVX<TKVXCommUserFactory>()->CreateObject(AContent);
  } catch (const EKVXStreamReadError&) {
    return;
  }
  const auto user = Supports<IKVXSerializable>(object);
  if (!user) abort();
  const std::string back = user->Serialize();
  if (AContent.compare(0, back.size(), back) != 0) abort();
}

void CheckGroupList(const std::string& AContent) {
  TKVXPtr<IKVXInterface> object;
  try {
    object = MakeKVX<TKVXGroupListFactory>()->CreateObject(AContent);
  } catch (const EKVXStreamReadError&) {
    return;
  }
  const auto list = Supports<IKVXSerializable>(object);
  if (!list || AContent.size() < 4) abort();
  // The rebuilt list is the new list's empty group 0 and then the groups read.
  const std::string back = list->Serialize();
  if (back.size() < 12 || IntAt(back, 0) != IntAt(AContent, 0) + 1) abort();
  if (back.compare(4, 8, std::string(8, '\0')) != 0) abort();
  if (AContent.compare(4, back.size() - 12, back, 12) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      CheckRights(content);
      break;
    case 1:
      CheckCommUser(content);
      break;
    default:
      CheckGroupList(content);
      break;
  }
  return 0;
}
