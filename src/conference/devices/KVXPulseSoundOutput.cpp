#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "conference/devices/KVXSoundOutput.h"

namespace kvx {
namespace {

// One playback on its own threaded main loop: the file is fed as the server asks for data, and
// the end of the file drains the stream. Every callback runs on the loop's thread, under the
// loop's lock. End, from any other thread, takes the stream off the server and joins the loop
// thread, which never waits on the server: it returns at once.
class TKVXPulsePlayback {
 public:
  TKVXPulsePlayback(std::string ASink, SNDFILE* AFile, const SF_INFO& AInfo,
                    TKVXSoundFailure AOnFailure)
      : FSinkDescription(std::move(ASink)),
        FFile(AFile),
        FSpec{PA_SAMPLE_FLOAT32LE, uint32_t(AInfo.samplerate), uint8_t(AInfo.channels)},
        FOnFailure(std::move(AOnFailure)) {}
  ~TKVXPulsePlayback() { End(); }

  // False when the loop cannot start, reported through the failure callback as the server's
  // failures are later (a connection refused at once may already have been, from inside
  // pa_context_connect).
  bool Start() {
    FLoop = pa_threaded_mainloop_new();
    if (FLoop) FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), "KVXClient");
    std::string failure;
    if (!FContext) {
      failure = "No sound server context";
    } else {
      pa_context_set_state_callback(FContext, &ContextState, this);
      if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        failure = pa_strerror(pa_context_errno(FContext));
      else if (pa_threaded_mainloop_start(FLoop) < 0)
        failure = "No sound thread";
      else
        FRunning = true;
    }
    if (!FRunning) Fail(failure);
    return FRunning;
  }

  // Not on the loop thread (its own callbacks never end a playback).
  void End() {
    if (FLoop) {
      if (FRunning) pa_threaded_mainloop_lock(FLoop);
      FEnded = true;
      if (FDrain) {
        pa_operation_cancel(FDrain);
        pa_operation_unref(FDrain);
        FDrain = nullptr;
      }
      // The stream leaves the server with what it still buffers: the sound stops now.
      if (FStream) {
        StopStream();
        pa_stream_unref(FStream);
        FStream = nullptr;
      }
      if (FContext) {
        pa_context_set_state_callback(FContext, nullptr, nullptr);
        pa_context_disconnect(FContext);
        pa_context_unref(FContext);
        FContext = nullptr;
      }
      if (FRunning) {
        pa_threaded_mainloop_unlock(FLoop);
        pa_threaded_mainloop_stop(FLoop);
        FRunning = false;
      }
      pa_threaded_mainloop_free(FLoop);
      FLoop = nullptr;
    }
    if (FFile) sf_close(FFile);
    FFile = nullptr;
  }

  bool OnLoopThread() const { return FLoop && pa_threaded_mainloop_in_thread(FLoop); }

 private:
  // Callbacks only disconnect; the references go in End, once the loop stands still.
  void StopStream() {
    pa_stream_set_write_callback(FStream, nullptr, nullptr);
    pa_stream_set_state_callback(FStream, nullptr, nullptr);
    const pa_stream_state_t state = pa_stream_get_state(FStream);
    if (state == PA_STREAM_CREATING || state == PA_STREAM_READY) pa_stream_disconnect(FStream);
  }

  void Fail(const std::string& AMessage) {
    if (FEnded) return;
    FEnded = true;
    if (FStream) StopStream();
    if (FOnFailure) FOnFailure("EKVXSoundOutputError", AMessage);
  }

  static void ContextState(pa_context* AContext, void* AUser) {
    auto* self = static_cast<TKVXPulsePlayback*>(AUser);
    switch (pa_context_get_state(AContext)) {
      case PA_CONTEXT_READY:
        if (self->FSinkDescription.empty() || self->FSinkDescription == "default") {
          self->Connect(nullptr);
        } else if (pa_operation* op = pa_context_get_sink_info_list(AContext, &SinkListed, self)) {
          pa_operation_unref(op);
        } else {
          self->Fail(pa_strerror(pa_context_errno(AContext)));
        }
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        self->Fail(pa_strerror(pa_context_errno(AContext)));
        break;
      default:
        break;
    }
  }

  // The first sink of that description plays; none, the default sink.
  static void SinkListed(pa_context*, const pa_sink_info* AInfo, int AEnd, void* AUser) {
    auto* self = static_cast<TKVXPulsePlayback*>(AUser);
    if (self->FEnded || self->FStream) return;
    if (AEnd) return self->Connect(nullptr);
    if (AInfo && AInfo->description && self->FSinkDescription == AInfo->description)
      self->Connect(AInfo->name);
  }

  void Connect(const char* ASink) {
    if (FEnded || FStream) return;
    FStream = pa_stream_new(FContext, "sound", &FSpec, nullptr);
    if (!FStream) return Fail(pa_strerror(pa_context_errno(FContext)));
    pa_stream_set_state_callback(FStream, &StreamState, this);
    pa_stream_set_write_callback(FStream, &Writable, this);
    if (pa_stream_connect_playback(FStream, ASink, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) <
        0)
      Fail(pa_strerror(pa_context_errno(FContext)));
  }

  static void StreamState(pa_stream* AStream, void* AUser) {
    auto* self = static_cast<TKVXPulsePlayback*>(AUser);
    if (pa_stream_get_state(AStream) == PA_STREAM_FAILED)
      self->Fail(pa_strerror(pa_context_errno(self->FContext)));
  }

  static void Writable(pa_stream* AStream, size_t ABytes, void* AUser) {
    auto* self = static_cast<TKVXPulsePlayback*>(AUser);
    const size_t frameBytes = sizeof(float) * self->FSpec.channels;
    const size_t frames = std::max<size_t>(1, ABytes / frameBytes);
    self->FBuffer.resize(frames * self->FSpec.channels);
    const sf_count_t read = sf_readf_float(self->FFile, self->FBuffer.data(), sf_count_t(frames));
    if (read > 0 && pa_stream_write(AStream, self->FBuffer.data(), size_t(read) * frameBytes,
                                    nullptr, 0, PA_SEEK_RELATIVE) < 0)
      return self->Fail(pa_strerror(pa_context_errno(self->FContext)));
    if (read >= sf_count_t(frames)) return;
    // The end of the file: what the server holds plays out, then the stream goes.
    pa_stream_set_write_callback(AStream, nullptr, nullptr);
    self->FDrain = pa_stream_drain(AStream, &Drained, self);
    if (!self->FDrain) self->Fail(pa_strerror(pa_context_errno(self->FContext)));
  }

  static void Drained(pa_stream*, int ASuccess, void* AUser) {
    auto* self = static_cast<TKVXPulsePlayback*>(AUser);
    if (self->FEnded) return;
    if (!ASuccess) return self->Fail(pa_strerror(pa_context_errno(self->FContext)));
    self->FEnded = true;
    self->StopStream();
  }

  const std::string FSinkDescription;
  SNDFILE* FFile;
  const pa_sample_spec FSpec;
  const TKVXSoundFailure FOnFailure;
  pa_threaded_mainloop* FLoop = nullptr;
  pa_context* FContext = nullptr;
  pa_stream* FStream = nullptr;
  pa_operation* FDrain = nullptr;
  std::vector<float> FBuffer;
  bool FRunning = false;
  bool FEnded = false;  // under the loop's lock once it runs
};

class TKVXPulseSoundOutput : public TKVXInterfacedObject, public virtual IKVXSoundOutput {
 public:
  ~TKVXPulseSoundOutput() override { Stop(); }

  void Play(const std::string& ASinkDescription, const std::string& AFileName,
            TKVXSoundFailure AOnFailure) override {
    Stop();
    SF_INFO info{};
    SNDFILE* file = sf_open(AFileName.c_str(), SFM_READ, &info);
    if (!file) {
      if (AOnFailure) AOnFailure("EKVXSoundFileError", sf_strerror(nullptr));
      return;
    }
    if (info.channels < 1 || info.channels > int(PA_CHANNELS_MAX) || info.samplerate <= 0 ||
        uint32_t(info.samplerate) > PA_RATE_MAX) {
      sf_close(file);
      if (AOnFailure) AOnFailure("EKVXSoundFileError", "Unsupported channels or rate");
      return;
    }
    auto playback = std::make_unique<TKVXPulsePlayback>(ASinkDescription, file, info, AOnFailure);
    if (playback->Start()) FPlayback = std::move(playback);
  }

  void Stop() override {
    if (!FPlayback) return;
    std::unique_ptr<TKVXPulsePlayback> playback = std::move(FPlayback);
    // A loop thread cannot join itself: another thread ends that playback.
    if (playback->OnLoopThread())
      std::thread([ended = std::move(playback)]() mutable { ended.reset(); }).detach();
  }

 private:
  std::unique_ptr<TKVXPulsePlayback> FPlayback;
};

}  // namespace

TKVXPtr<IKVXSoundOutput> NewPulseSoundOutput() { return MakeKVX<TKVXPulseSoundOutput>(); }

}  // namespace kvx
