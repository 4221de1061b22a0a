// TCP layer throughput on loopback: data frames of 1 KiB and 64 KiB sent through our TCP network
// client, beside a raw Boost.Asio socket writing the same frames (the same five-byte header and
// payload, one gather write each) in the same run. Both write to the same kind of in-process
// sink, which reads and counts every byte. Our client is handed a new array per message, as the
// comm stack hands it one (the copy is part of its round); the raw socket writes from one buffer.
// Method: 0.1 s warm-up, five repetitions, the median is reported; each round ends once the sink
// has counted every byte. The closing table gives client/raw per size; the goal is >= 0.8.

#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "KVXBenchLoopback.h"
#include "KVXBenchMedians.h"
#include "comm/network/tcp/KVXTCPMsg.h"
#include "comm/network/tcp/KVXTCPNetworkClientImpl.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {
namespace {

namespace asio = boost::asio;

// Accepts one connection and counts what arrives until it closes.
class TSink {
 public:
  TSink() {
    FListener = bench::ListenOnLoopback(Port);
    FThread = std::thread([this] {
      const int fd = ::accept(FListener, nullptr, nullptr);
      if (fd < 0) return;
      std::vector<char> buffer(1 << 18);
      for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        Received.fetch_add(uint64_t(n), std::memory_order_release);
      }
      ::close(fd);
    });
  }
  ~TSink() {
    ::shutdown(FListener, SHUT_RDWR);
    ::close(FListener);
    FThread.join();
  }
  void WaitFor(uint64_t ABytes) const {
    while (Received.load(std::memory_order_acquire) < ABytes) std::this_thread::yield();
  }

  uint16_t Port = 0;
  std::atomic<uint64_t> Received{0};

 private:
  int FListener = -1;
  std::thread FThread;
};

class TNoCallback : public TKVXInterfacedObject, public virtual IKVXNetworkClientCallback {
 public:
  void Connected() override {}
  void ConnectionFail(TKVXConnectionError, const std::string&) override {}
  void Disconnected() override {}
  void Receive(TKVXBytes) override {}
};

void Client(benchmark::State& AState) {
  const size_t size = size_t(AState.range(0));
  TSink sink;
  auto client = MakeKVX<TKVXTCPNetworkClient>();
  const TKVXPtr<IKVXProperties> params = NewProperties().Put("port", int(sink.Port));
  client->Connect("127.0.0.1", params, MakeKVX<TNoCallback>());
  const uint64_t hello = TCPMsgLayout::CHeaderSize + BuildConnectionQuery(params, "TCP").size();
  const TKVXBytes payload(size, 0x5A);
  uint64_t sent = hello;
  for (auto _ : AState) {
    client->Send(TKVXBytes(payload));
    sent += TCPMsgLayout::CHeaderSize + size;
  }
  sink.WaitFor(sent);
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(size));
  client->Finalize();
}

void RawAsio(benchmark::State& AState) {
  const size_t size = size_t(AState.range(0));
  TSink sink;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), sink.Port});
  socket.set_option(asio::ip::tcp::no_delay(true));
  const TKVXBytes payload(size, 0x5A);
  uint64_t sent = 0;
  for (auto _ : AState) {
    const auto header = TTCPMsg::Header(TCPMsgLayout::CData, size);
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(header), asio::buffer(payload)};
    asio::write(socket, buffers);
    sent += TCPMsgLayout::CHeaderSize + size;
  }
  sink.WaitFor(sent);
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(size));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1024)->Arg(65536)->MinWarmUpTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
  b->UseRealTime();
}
BENCHMARK(Client)->Apply(Sizes);
BENCHMARK(RawAsio)->Apply(Sizes);

}  // namespace
}  // namespace kvx

int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](kvx::bench::TMedianReporter& AReporter) {
    std::printf("\n%-28s %12s %12s %8s   (goal >= 0.8)\n", "median", "MB/s", "raw MB/s",
                "client/raw");
    for (const char* size : {"1024", "65536"})
      kvx::bench::PrintThroughputRatio(AReporter, std::string("Client/") + size,
                                       std::string("RawAsio/") + size);
  });
}
