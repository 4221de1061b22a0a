// scrypt with N = 16384, r = 8, p = 1 and 64 derived bytes: our implementation against OpenSSL's
// EVP_PBE_scrypt on the same passphrase and salt. Each case runs five times after a warm-up; the
// medians are compared and the ratio ours/OpenSSL is printed at the end (the goal is at most
// 1.3). The first derivation also checks that both give the same key.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include "KVXBenchMedians.h"
#include "config/credentials/SCrypt.h"

namespace {

using namespace kvx;

constexpr const char* Passphrase = "pleaseletmein";
constexpr const char* Salt = "SodiumChloride";
constexpr int CostFactor = 14;
constexpr int R = 8;
constexpr int P = 1;
constexpr size_t KeyLength = 64;

TKVXBytes OpenSslScrypt() {
  TKVXBytes key(KeyLength);
  const std::string pass = Passphrase, salt = Salt;
  if (EVP_PBE_scrypt(pass.data(), pass.size(), reinterpret_cast<const uint8_t*>(salt.data()),
                     salt.size(), uint64_t(1) << CostFactor, R, P, 64u << 20, key.data(),
                     key.size()) != 1)
    key.clear();
  return key;
}

void BM_ScryptOurs(benchmark::State& state) {
  for (auto _ : state) {
    TKVXBytes key = TScrypt::GetBytes(Passphrase, Salt, CostFactor, R, P, KeyLength);
    benchmark::DoNotOptimize(key.data());
  }
}

void BM_ScryptOpenSSL(benchmark::State& state) {
  for (auto _ : state) {
    TKVXBytes key = OpenSslScrypt();
    benchmark::DoNotOptimize(key.data());
  }
}

BENCHMARK(BM_ScryptOurs)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScryptOpenSSL)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (TScrypt::GetBytes(Passphrase, Salt, CostFactor, R, P, KeyLength) != OpenSslScrypt()) {
    std::fprintf(stderr, "scrypt results differ from OpenSSL's\n");
    return 1;
  }
  return kvx::bench::RunWithMedians(argc, argv, [](std::map<std::string, double>& t) {
    const double ours = t["BM_ScryptOurs"], theirs = t["BM_ScryptOpenSSL"];
    if (ours > 0 && theirs > 0)
      std::printf(
          "scrypt N=16384 r=8 p=1: ours %.2f ms, OpenSSL %.2f ms, ratio ours/OpenSSL = %.2f "
          "(goal <= 1.30)\n",
          ours, theirs, ours / theirs);
  });
}
