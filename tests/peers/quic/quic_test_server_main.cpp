// The QUIC test server as a program: quic_test_server --chain FILE --key FILE
// [--mode echo|sink|refuse|blackhole]. Prints "PORT <n>" once listening, then one line per
// event: "<KIND> <channel> <priority> <seq> <length> <hex of the first 16 bytes>". Reads
// commands from standard input, one a line: "open <channel> <priority> <message>" (a server
// channel carrying one message, then ended), "close <code>" (close every connection). Ends when
// standard input closes.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "KVXQuicTestServer.h"

using kvx::test::EQuicServerMode;
using kvx::test::TKVXQuicTestServer;
using kvx::test::TQuicServerEvent;

int main(int argc, char** argv) {
  std::string chain, key;
  EQuicServerMode mode = EQuicServerMode::Echo;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i], value = argv[i + 1];
    if (option == "--chain") {
      chain = value;
    } else if (option == "--key") {
      key = value;
    } else if (option == "--mode") {
      if (value == "sink") mode = EQuicServerMode::Sink;
      if (value == "refuse") mode = EQuicServerMode::Refuse;
      if (value == "blackhole") mode = EQuicServerMode::BlackHole;
    }
  }
  if (chain.empty() || key.empty()) {
    std::fprintf(stderr, "usage: %s --chain FILE --key FILE [--mode MODE]\n", argv[0]);
    return 2;
  }
  try {
    TKVXQuicTestServer server(chain, key, mode);
    std::mutex out;
    server.SetObserver([&](const TQuicServerEvent& AEvent) {
      std::lock_guard lock(out);
      std::printf("%s %lld %d %llu %zu ", AEvent.KindName(), static_cast<long long>(AEvent.Channel),
                  AEvent.Priority, static_cast<unsigned long long>(AEvent.Seq),
                  AEvent.Bytes.size());
      for (size_t i = 0; i < AEvent.Bytes.size() && i < 16; ++i) {
        std::printf("%02x", unsigned(uint8_t(AEvent.Bytes[i])));
      }
      std::printf("\n");
      std::fflush(stdout);
    });
    {
      std::lock_guard lock(out);
      std::printf("PORT %u\n", unsigned(server.Port()));
      std::fflush(stdout);
    }
    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream words(line);
      std::string command;
      words >> command;
      if (command == "open") {
        long long channel = 0;
        int priority = 0;
        std::string message;
        words >> channel >> priority >> message;
        server.OpenChannel(channel, priority, {message}, true);
      } else if (command == "close") {
        unsigned long long code = 0;
        words >> code;
        server.CloseConnections(code);
      }
    }
  } catch (const std::exception& AError) {
    std::fprintf(stderr, "%s\n", AError.what());
    return 1;
  }
  return 0;
}
