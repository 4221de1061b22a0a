/*
 * Checks each announced length and each appended chunk against Room(), the maximum less what was
 * appended since construction, and throws EIdHTTPBodyTooLarge before it is exceeded.
 */
#include "comm/http/KVXHttpBodySink.h"

#include "comm/http/KVXIdExceptions.h"

namespace kvx {

TKVXHttpBodySink::TKVXHttpBodySink(std::string& AOut, uint64_t AMaximum)
    : FOut(AOut), FStart(AOut.size()), FMaximum(AMaximum) {}

void TKVXHttpBodySink::CheckAnnounced(uint64_t ALength) const {
  if (ALength > Room()) throw EIdHTTPBodyTooLarge(FMaximum);
}

void TKVXHttpBodySink::Append(std::string_view AData) {
  if (AData.size() > Room()) throw EIdHTTPBodyTooLarge(FMaximum);
  FOut.append(AData);
}

}  // namespace kvx
