#pragma once
// Object-id bands of comm addresses. Any thread.
//
// Object ids come in bands of 65536 starting at 1000 + k * 65536: fixed service end points
// (the QoS exchanger of a site listens at 1000 + its owner's id), then from 132072 the content
// addresses of a site, then from 197608 the multicast groups.

#include <cstdint>

#include "comm/message/KVXMsgCommon.h"

namespace kvx {

// True when 1000 <= ObjId <= 66535 (the first band).
bool IsServiceCommAddress(const TKVXCommAddress& AAddress);
// Site ASiteId, object 132072 + AIndex: the content address of a registered service.
TKVXCommAddress MakeServiceCommAddress(int32_t ASiteId, int32_t AIndex);
// Site 0, object ASiteId * 20000 + 197608 + n, n a process-wide counter (1 on the first call).
TKVXCommAddress NewMulticastCommAddress(int32_t ASiteId);

}  // namespace kvx
