#pragma once
// The client's container set-up: explicit field injection, then the common bindings. Main
// thread, once, before the first resolution.

namespace kvx {

void InitializeClientFactoryBindings();

}  // namespace kvx
