// The front end of a client without a window: its own main loop, nothing to show.
#include "client/KVXClientFrontEnd.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

class TKVXHeadlessFrontEnd : public TKVXInterfacedObject, public virtual IKVXClientFrontEnd {
 public:
  // The loop is made and installed as the global main loop before AStart is queued. That way the
  // start runs as the loop's first task, and anything it queues through the global loop lands in
  // this loop. Returns what Quit last stored, or 0 when Quit was never called.
  int Run(int&, char**, const std::function<void()>& AStart) override {
    FLoop = MakeKVX<TKVXHeadlessMainLoop>();
    SetGlobalMainLoop(FLoop);
    if (AStart) FLoop->Queue(AStart);
    FLoop->Run();
    return FExitCode;
  }
  void Quit(int AExitCode) override {
    // The code is stored before terminating because Run returns FExitCode once the loop ends.
    // Before Run there is no loop, so only the code is kept.
    FExitCode = AExitCode;
    if (FLoop) FLoop->Terminate();
  }
  void StartUI(const TKVXPtr<IKVXApplicationContext>&, const std::string&) override {
    UtilsLogInfo(nullptr, "%s", "No display: the client runs without a window");
  }
  TKVXPtr<IKVXStageController> GetMainStageController() override { return nullptr; }
  void BringToFront() override {
    UtilsLogInfo(nullptr, "%s", "Asked to come to the front; there is no window to show");
  }
  std::string ClipboardText() override { return {}; }

 private:
  TKVXPtr<TKVXHeadlessMainLoop> FLoop;
  int FExitCode = 0;
};

}  // namespace

TKVXPtr<IKVXClientFrontEnd> NewHeadlessFrontEnd() {
  return TKVXPtr<IKVXClientFrontEnd>(MakeKVX<TKVXHeadlessFrontEnd>());
}

}  // namespace kvx
