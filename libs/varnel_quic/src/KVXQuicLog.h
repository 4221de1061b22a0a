// The library's log lines go to the one callback given to networkclient_init. Any thread.
#pragma once

#include "varnel_quic.h"

namespace kvx::quic {

void SetLogCallback(nc_log_callback ACallback);
bool LogEnabled();
void Log(int32_t ALevel, const char* AFormat, ...) __attribute__((format(printf, 2, 3)));

}  // namespace kvx::quic
