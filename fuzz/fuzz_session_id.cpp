// The first packet of a media connection read as its session id.
// Oracle: an accepted packet is 1..107363 written in UTF-16LE decimal digits (an odd last
// byte ignored), so the value's own digits, after the packet's leading zeros, are its characters;
// a refused packet is one that is not such a number.
#include <cstdlib>
#include <string>

#include "comm/KVXClientCommunicator.h"

using namespace kvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto id = ParseSessionIDPacket(std::span<const uint8_t>(data, size));
  std::string digits;
  bool allDigits = size >= 2;
  for (size_t i = 0; i + 1 < size; i += 2) {
    if (data[i + 1] != 0 || data[i] < '0' || data[i] > '9') allDigits = false;
    digits.push_back(char(data[i]));
  }
  const size_t first = digits.find_first_not_of('0');
  const std::string significant = first == std::string::npos ? "" : digits.substr(first);
  const bool inRange =
      allDigits && !significant.empty() &&
      (significant.size() < 6 || (significant.size() == 6 && significant <= "107363"));
  if (id.has_value() != inRange) abort();
  if (id && std::to_string(*id) != significant) abort();
  return 0;
}
