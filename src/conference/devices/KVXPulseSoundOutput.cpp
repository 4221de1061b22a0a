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

// One file played to one stream. Lives under the output's loop lock; its callbacks run on the
// loop's thread, which holds that lock.
struct TKVXPulsePlayback {
  TKVXPulsePlayback(std::string ASink, SNDFILE* AFile, const SF_INFO& AInfo,
                    TKVXSoundFailure AOnFailure)
      : SinkDescription(std::move(ASink)),
        File(AFile),
        Spec{PA_SAMPLE_FLOAT32LE, uint32_t(AInfo.samplerate), uint8_t(AInfo.channels)},
        OnFailure(std::move(AOnFailure)) {}

  const std::string SinkDescription;
  SNDFILE* File;
  const pa_sample_spec Spec;
  const TKVXSoundFailure OnFailure;
  pa_context* Context = nullptr;  // not owned
  pa_stream* Stream = nullptr;
  pa_operation* Pending = nullptr;  // the sink list or the drain
  std::vector<float> Buffer;
  bool Ended = false;  // played out, failed or stopped

  // Under the loop's lock: the stream leaves the server with what it still buffers (the sound
  // stops now) and no callback of this playback runs any more.
  void Release() {
    Ended = true;
    DropPending();
    if (Stream) {
      Disconnect();
      pa_stream_unref(Stream);
      Stream = nullptr;
    }
    if (File) sf_close(File);
    File = nullptr;
  }

  void DropPending() {
    if (!Pending) return;
    if (pa_operation_get_state(Pending) == PA_OPERATION_RUNNING) pa_operation_cancel(Pending);
    pa_operation_unref(Pending);
    Pending = nullptr;
  }

  // Callbacks only disconnect: the stream's reference goes in Release, outside its callbacks.
  void Disconnect() {
    pa_stream_set_write_callback(Stream, nullptr, nullptr);
    pa_stream_set_state_callback(Stream, nullptr, nullptr);
    const pa_stream_state_t state = pa_stream_get_state(Stream);
    if (state == PA_STREAM_CREATING || state == PA_STREAM_READY) pa_stream_disconnect(Stream);
  }

  void Fail(const std::string& AMessage) {
    if (Ended) return;
    Ended = true;
    if (Stream) Disconnect();
    if (OnFailure) OnFailure("EKVXSoundOutputError", AMessage);
  }

  std::string ContextError() const { return pa_strerror(pa_context_errno(Context)); }

  // The context is ready: the sink of that description, else the default one, gets the stream.
  void Begin() {
    if (Ended || Stream || Pending) return;
    if (SinkDescription.empty() || SinkDescription == "default") return Connect(nullptr);
    Pending = pa_context_get_sink_info_list(Context, &SinkListed, this);
    if (!Pending) Fail(ContextError());
  }

  static void SinkListed(pa_context*, const pa_sink_info* AInfo, int AEnd, void* AUser) {
    auto* self = static_cast<TKVXPulsePlayback*>(AUser);
    if (self->Ended || self->Stream) return;
    if (AEnd) return self->Connect(nullptr);
    if (AInfo && AInfo->description && self->SinkDescription == AInfo->description)
      self->Connect(AInfo->name);
  }

  void Connect(const char* ASink) {
    Stream = pa_stream_new(Context, "sound", &Spec, nullptr);
    if (!Stream) return Fail(ContextError());
    pa_stream_set_state_callback(Stream, &StreamState, this);
    pa_stream_set_write_callback(Stream, &Writable, this);
    if (pa_stream_connect_playback(Stream, ASink, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
      Fail(ContextError());
  }

  static void StreamState(pa_stream* AStream, void* AUser) {
    auto* self = static_cast<TKVXPulsePlayback*>(AUser);
    if (pa_stream_get_state(AStream) == PA_STREAM_FAILED) self->Fail(self->ContextError());
  }

  static void Writable(pa_stream* AStream, size_t ABytes, void* AUser) {
    auto* self = static_cast<TKVXPulsePlayback*>(AUser);
    const size_t frameBytes = sizeof(float) * self->Spec.channels;
    const size_t frames = std::max<size_t>(1, ABytes / frameBytes);
    self->Buffer.resize(frames * self->Spec.channels);
    const sf_count_t read = sf_readf_float(self->File, self->Buffer.data(), sf_count_t(frames));
    if (read > 0 && pa_stream_write(AStream, self->Buffer.data(), size_t(read) * frameBytes,
                                    nullptr, 0, PA_SEEK_RELATIVE) < 0)
      return self->Fail(self->ContextError());
    if (read >= sf_count_t(frames)) return;
    // The end of the file: what the server holds plays out, then the stream goes.
    pa_stream_set_write_callback(AStream, nullptr, nullptr);
    self->DropPending();
    self->Pending = pa_stream_drain(AStream, &Drained, self);
    if (!self->Pending) self->Fail(self->ContextError());
  }

  static void Drained(pa_stream*, int ASuccess, void* AUser) {
    auto* self = static_cast<TKVXPulsePlayback*>(AUser);
    if (self->Ended) return;
    if (!ASuccess) return self->Fail(self->ContextError());
    self->Ended = true;
    self->Disconnect();
  }
};

// One threaded main loop and one server connection for the output's life, made on first use and
// made again after the server went away. Play and Stop only take the loop's lock for a few
// calls that do not wait on the server; they never join the loop's thread, which only the last
// release does.
class TKVXPulseSoundOutput : public TKVXInterfacedObject, public virtual IKVXSoundOutput {
 public:
  ~TKVXPulseSoundOutput() override {
    Stop();
    if (!FLoop) return;
    pa_threaded_mainloop_lock(FLoop);
    DropContext();
    pa_threaded_mainloop_unlock(FLoop);
    // A loop thread cannot join itself: another thread ends that loop.
    if (pa_threaded_mainloop_in_thread(FLoop)) {
      std::thread([loop = FLoop] {
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
      }).detach();
      return;
    }
    pa_threaded_mainloop_stop(FLoop);
    pa_threaded_mainloop_free(FLoop);
  }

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
    if (!StartLoop()) {
      playback->Release();
      if (AOnFailure) AOnFailure("EKVXSoundOutputError", "No sound thread");
      return;
    }
    pa_threaded_mainloop_lock(FLoop);
    FPlayback = std::move(playback);
    const std::string failure = EnsureContext();
    FPlayback->Context = FContext;
    const pa_context_state_t state = FContext ? pa_context_get_state(FContext) : PA_CONTEXT_FAILED;
    if (!failure.empty())
      FPlayback->Fail(failure);
    else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
      FPlayback->Fail(FPlayback->ContextError());
    else if (state == PA_CONTEXT_READY)
      FPlayback->Begin();
    // Otherwise the connection's state callback begins it.
    pa_threaded_mainloop_unlock(FLoop);
  }

  void Stop() override {
    if (!FLoop) return;
    pa_threaded_mainloop_lock(FLoop);
    if (FPlayback) FPlayback->Release();
    FPlayback.reset();
    pa_threaded_mainloop_unlock(FLoop);
  }

 private:
  bool StartLoop() {
    if (FLoop) return true;
    FLoop = pa_threaded_mainloop_new();
    if (FLoop && pa_threaded_mainloop_start(FLoop) == 0) return true;
    if (FLoop) pa_threaded_mainloop_free(FLoop);
    FLoop = nullptr;
    return false;
  }

  // Under the lock: a connection that is up or on its way, else a new one; the failure's text
  // when none can be made.
  std::string EnsureContext() {
    if (FContext) {
      const pa_context_state_t state = pa_context_get_state(FContext);
      if (state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED) return {};
      DropContext();
    }
    FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), "KVXClient");
    if (!FContext) return "No sound server context";
    pa_context_set_state_callback(FContext, &ContextState, this);
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return pa_strerror(pa_context_errno(FContext));
    return {};
  }

  void DropContext() {
    if (!FContext) return;
    pa_context_set_state_callback(FContext, nullptr, nullptr);
    pa_context_disconnect(FContext);
    pa_context_unref(FContext);
    FContext = nullptr;
  }

  // On the loop's thread (or inside pa_context_connect), under the lock.
  static void ContextState(pa_context* AContext, void* AUser) {
    auto* self = static_cast<TKVXPulseSoundOutput*>(AUser);
    TKVXPulsePlayback* playback = self->FPlayback.get();
    if (!playback || playback->Context != AContext) return;
    switch (pa_context_get_state(AContext)) {
      case PA_CONTEXT_READY:
        playback->Begin();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        playback->Fail(playback->ContextError());
        break;
      default:
        break;
    }
  }

  pa_threaded_mainloop* FLoop = nullptr;
  pa_context* FContext = nullptr;                // under the loop's lock
  std::unique_ptr<TKVXPulsePlayback> FPlayback;  // under the loop's lock
};

}  // namespace

TKVXPtr<IKVXSoundOutput> NewPulseSoundOutput() { return MakeKVX<TKVXPulseSoundOutput>(); }

}  // namespace kvx
