#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <atomic>
#include <thread>
#include <vector>

#include "conference/devices/KVXSoundOutput.h"

namespace kvx {
namespace {

constexpr size_t KFramesPerWrite = 1024;

// The sink whose description is ADescription; "" for none (the default sink plays).
std::string SinkNamed(const std::string& ADescription) {
  if (ADescription.empty() || ADescription == "default") return {};
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "KVXClient sinks");
  struct TState {
    const std::string* Wanted;
    std::string Found;
    bool Done = false;
  } state{&ADescription, {}, false};
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    pa_operation* op = nullptr;
    for (;;) {
      const pa_context_state_t s = pa_context_get_state(context);
      if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) break;
      if (s == PA_CONTEXT_READY && !op)
        op = pa_context_get_sink_info_list(
            context,
            [](pa_context*, const pa_sink_info* info, int eol, void* user) {
              auto* st = static_cast<TState*>(user);
              if (eol) {
                st->Done = true;
                return;
              }
              if (info && info->description && *st->Wanted == info->description &&
                  st->Found.empty())
                st->Found = info->name;
            },
            &state);
      if (state.Done) break;
      if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
    }
    if (op) pa_operation_unref(op);
    pa_context_disconnect(context);
  }
  pa_context_unref(context);
  pa_mainloop_free(loop);
  return state.Found;
}

class TKVXPulseSoundOutput : public TKVXInterfacedObject, public virtual IKVXSoundOutput {
 public:
  ~TKVXPulseSoundOutput() override { Stop(); }

  void Play(const std::string& ASinkDescription, const std::string& AFileName,
            TKVXSoundFailure AOnFailure) override {
    Stop();
    FStop = false;
    FThread = std::thread([this, ASinkDescription, AFileName, AOnFailure] {
      std::string kind, message;
      if (!Run(ASinkDescription, AFileName, kind, message) && AOnFailure) AOnFailure(kind, message);
    });
  }

  void Stop() override {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }

 private:
  bool Run(const std::string& ASink, const std::string& AFileName, std::string& AKind,
           std::string& AMessage) {
    SF_INFO info{};
    SNDFILE* file = sf_open(AFileName.c_str(), SFM_READ, &info);
    if (!file) {
      AKind = "EKVXSoundFileError";
      AMessage = sf_strerror(nullptr);
      return false;
    }
    if (info.channels < 1 || info.channels > int(PA_CHANNELS_MAX) || info.samplerate <= 0) {
      sf_close(file);
      AKind = "EKVXSoundFileError";
      AMessage = "Unsupported channels or rate";
      return false;
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(info.samplerate),
                              uint8_t(info.channels)};
    const std::string sink = SinkNamed(ASink);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "KVXClient", PA_STREAM_PLAYBACK,
                                      sink.empty() ? nullptr : sink.c_str(), "sound", &spec,
                                      nullptr, nullptr, &error);
    if (!stream) {
      sf_close(file);
      AKind = "EKVXSoundOutputError";
      AMessage = pa_strerror(error);
      return false;
    }
    std::vector<float> buffer(KFramesPerWrite * size_t(info.channels));
    bool ok = true;
    while (!FStop) {
      const sf_count_t frames = sf_readf_float(file, buffer.data(), KFramesPerWrite);
      if (frames <= 0) break;
      if (pa_simple_write(stream, buffer.data(),
                          size_t(frames) * size_t(info.channels) * sizeof(float), &error) < 0) {
        ok = false;
        break;
      }
    }
    if (ok && !FStop && pa_simple_drain(stream, &error) < 0) ok = false;
    pa_simple_free(stream);
    sf_close(file);
    if (!ok) {
      AKind = "EKVXSoundOutputError";
      AMessage = pa_strerror(error);
    }
    return ok;
  }

  std::thread FThread;
  std::atomic<bool> FStop{false};
};

}  // namespace

TKVXPtr<IKVXSoundOutput> NewPulseSoundOutput() { return MakeKVX<TKVXPulseSoundOutput>(); }

}  // namespace kvx
