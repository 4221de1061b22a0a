// KVXClient: for now the program names itself and exits.
#include <cstdio>

#include "foundation/KVXUtilsHooks.h"

int main() {
  kvx::MarkMainThread();
  std::puts("Varnel Communication Client 17.1.11");
  return 0;
}
