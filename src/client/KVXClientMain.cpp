// KVXClient: the desktop client.
#include "client/KVXClientStart.h"

int main(int argc, char** argv) { kvx::RunClientProgram(argc, argv); }
