// The download check: 64 MiB of data against a list of 111 RSA-2048 signatures whose valid one
// is the last, through TKVXDigestVerify (byte strings, and file streams read in 4096-byte
// chunks), beside the least work the check needs: one SHA-256 of the data and 111 EVP_PKEY_verify
// of that digest. Each case warms up, runs five times, and the medians are compared: ours over
// the reference should be at most 1.10.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "KVXBenchMedians.h"
#include "KVXTestSigning.h"
#include "config/credentials/KVXDigestVerifyImpl.h"

namespace kvx {
namespace {

// 64 << 20 is 67,108,864 bytes. Each case multiplies this by its iteration count in
// SetBytesProcessed, so the reported throughput counts only the data and not the list.
constexpr size_t DataSize = 64u << 20;
// 110 decoy signatures come first and the valid one is last, so a verifier that stops at the first
// match still tries all 111.
constexpr int Signatures = 111;

// Builds the public key, the data, the signature list and the two temporary files once, and
// removes the files when it is destroyed.
struct TDigestBenchInput {
  std::string Key, Data, List, DataFile, ListFile;
  TDigestBenchInput() {
    const auto& key = test::TestSigningKey();
    Key = key.PublicPem();
    Data.resize(DataSize);
    // The fixed seed makes the data, and so its signature, the same on every run. Because 64 MiB
    // is a multiple of 8, the 8-byte writes fill every byte.
    std::mt19937_64 random(7);
    for (size_t i = 0; i + 8 <= Data.size(); i += 8) {
      const uint64_t v = random();
      std::memcpy(&Data[i], &v, 8);
    }
    // The list is the signatures written back to back. ReferenceVerify walks it in key-size
    // strides (256 bytes for RSA-2048), so it reads each Sign result as exactly that long.
    for (int i = 0; i + 1 < Signatures; ++i) List += key.Sign("other package " + std::to_string(i));
    List += key.Sign(Data);
    const auto dir = std::filesystem::temp_directory_path();
    DataFile = (dir / "kvx_bench_digest.data").string();
    ListFile = (dir / "kvx_bench_digest.sign").string();
    // Each temporary ofstream is flushed and closed at the end of its statement, so both files are
    // complete before any case opens them.
    std::ofstream(DataFile, std::ios::binary) << Data;
    std::ofstream(ListFile, std::ios::binary) << List;
  }
  ~TDigestBenchInput() {
    std::filesystem::remove(DataFile);
    std::filesystem::remove(ListFile);
  }
};

// It is built on the first call, which each case makes before its timing loop, so the setup stays
// outside the measured time.
const TDigestBenchInput& Input() {
  static const TDigestBenchInput input;
  return input;
}

// One SHA-256 of the data, then the signatures one by one against that digest until one holds.
bool ReferenceVerify(const TDigestBenchInput& AInput) {
  BIO* bio = BIO_new_mem_buf(AInput.Key.data(), int(AInput.Key.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  // The digest is taken once and reused for every signature, which is the least work the check
  // needs.
  EVP_Digest(AInput.Data.data(), AInput.Data.size(), digest, &digestSize, EVP_sha256(), nullptr);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_verify_init(ctx);
  // PKCS#1 v1.5 padding with SHA-256 as the signature digest makes EVP_PKEY_verify compare the
  // decoded DigestInfo against the digest.
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256());
  const size_t size = size_t(EVP_PKEY_get_size(key));
  bool verified = false;
  // The loop stops at the first signature that verifies. With the valid one last, that means 111
  // EVP_PKEY_verify calls.
  for (size_t at = 0; at < AInput.List.size() && !verified; at += size)
    verified = EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(&AInput.List[at]), size,
                               digest, digestSize) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return verified;
}

void BM_DigestVerifyOurs(benchmark::State& state) {
  const auto& input = Input();
  // The verifier is made once, so only Verify is timed.
  auto verifier = MakeKVX<TKVXDigestVerify>();
  for (auto _ : state)
    if (!verifier->Verify(input.Key, input.Data, input.List)) state.SkipWithError("rejected");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DataSize));
}

void BM_DigestVerifyOursFiles(benchmark::State& state) {
  const auto& input = Input();
  auto verifier = MakeKVX<TKVXDigestVerify>();
  for (auto _ : state) {
    // The streams are recreated on each iteration so every Verify reads from the start. Opening
    // the files is part of the timed cost.
    std::istringstream key(input.Key);
    std::ifstream data(input.DataFile, std::ios::binary), list(input.ListFile, std::ios::binary);
    if (!verifier->Verify(key, data, list)) state.SkipWithError("rejected");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DataSize));
}

void BM_DigestVerifyReference(benchmark::State& state) {
  const auto& input = Input();
  for (auto _ : state)
    if (!ReferenceVerify(input)) state.SkipWithError("rejected");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DataSize));
}

#define KVX_DIGEST_BENCH(Name)        \
  BENCHMARK(Name)                     \
      ->Unit(benchmark::kMillisecond) \
      ->MinWarmUpTime(0.5)            \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)
KVX_DIGEST_BENCH(BM_DigestVerifyOurs);
KVX_DIGEST_BENCH(BM_DigestVerifyOursFiles);
KVX_DIGEST_BENCH(BM_DigestVerifyReference);
#undef KVX_DIGEST_BENCH

}  // namespace
}  // namespace kvx

int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](std::map<std::string, double>& t) {
    const double ours = t["BM_DigestVerifyOurs"], files = t["BM_DigestVerifyOursFiles"];
    const double reference = t["BM_DigestVerifyReference"];
    // Only ours and reference are checked for a positive median; the files figure is printed as
    // found.
    if (ours > 0 && reference > 0)
      std::printf(
          "64 MiB, 111 signatures (valid last): ours %.1f ms, from files %.1f ms, SHA-256 + 111 "
          "EVP_PKEY_verify %.1f ms; ratio ours/reference = %.3f, files/reference = %.3f (goal "
          "<= 1.10)\n",
          ours, files, reference, ours / reference, files / reference);
  });
}
