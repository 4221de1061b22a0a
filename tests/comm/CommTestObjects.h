/*
 * Objects the comm tests publish or pass by value, each recording what it receives. TTestService
 * implements the derived interface and turns every call into a text line in its TCallRecorder,
 * together with the caller's address, after an optional OnCall hook; Call also calls back the
 * callback it is given. TTestCallback records Done the same way. TTestContent and TTestRights
 * carry their state as serialized text, and RegisterTestRightsFactory registers the factory that
 * rebuilds rights from that text.
 */
#pragma once
// Published objects of the comm tests: they record the calls they get. Any thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include "CommTestInterfaces.h"

#include "comm/remote/KVXInMeetingRights.h"
#include "comm/remote/KVXRemotableObject.h"
#include "comm/remote/KVXRemoteSerialization.h"

namespace kvx::test {

// Its serialized form is its text unchanged, so what GetText returns after arrival shows that the
// content crossed the wire intact.
class TTestContent : public TKVXInterfacedObject,
                     public virtual IKVXTestContent,
                     public virtual IKVXSerializable {
 public:
  explicit TTestContent(std::string AText = {}) : FText(std::move(AText)) {}
  std::string GetText() override { return FText; }
  std::string Serialize() override { return FText; }
  void Unserialize(const std::string& AFrom, int) override { FText = AFrom; }

 private:
  std::string FText;
};

// Calls as text lines ("Text(abc)"), with the caller's address of each.
class TCallRecorder {
 public:
  // Calls and callers are pushed together under one lock, so equal indexes in Calls and Callers
  // belong to the same call.
  void Add(std::string ACall, TKVXCommAddress ACaller = {}) {
    std::lock_guard lock(FLock);
    FCalls.push_back(std::move(ACall));
    FCallers.push_back(ACaller);
    FChanged.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(FLock);
    return FCalls;
  }
  std::vector<TKVXCommAddress> Callers() {
    std::lock_guard lock(FLock);
    return FCallers;
  }
  // Returns false if fewer than ACount calls arrive within 10 seconds.
  bool WaitFor(size_t ACount) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::seconds(10),
                             [&] { return FCalls.size() >= ACount; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::string> FCalls;
  std::vector<TKVXCommAddress> FCallers;
};

class TTestService : public TKVXFinalizableRemotableObject, public virtual IKVXTestDerived {
 public:
  // Direct by default; tests may pass another receiver type to change how incoming calls are
  // dispatched.
  explicit TTestService(TKVXCommReceiverType AType = TKVXCommReceiverType::rtDirect) {
    SetRemoteCallType(AType);
  }
  TCallRecorder Recorder;
  std::function<void(const std::string&)> OnCall;  // may block or raise
  TKVXPtr<IKVXTestContent> LastContent;
  TKVXPtr<IKVXTestCallback> LastCallback;

  void AllKinds(int8_t AInt8, uint8_t AUInt8, bool ABool, TTestColor AEnum, int16_t AInt16,
                uint16_t AUInt16, int32_t AInt32, uint32_t AUInt32, char AChar, char16_t AWide,
                float ASingle, double ADouble, TKVXComp AComp, TKVXCurrency ACurrency,
                int64_t AInt64, const std::string& AAnsi, const std::string& AUnicode,
                const TKVXPtr<IKVXTestContent>& AContent) override {
    // Kept so a test can inspect the content object that arrived.
    LastContent = AContent;
    // The enum and the wide char are printed as numbers, the comp and currency by their raw
    // fields, the ansi string by its length, and the content as its text or "nil".
    Record(fmt::format("AllKinds({},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{})", AInt8,
                       AUInt8, ABool, int(AEnum), AInt16, AUInt16, AInt32, AUInt32, AChar,
                       int(AWide), ASingle, ADouble, AComp.Value, ACurrency.Scaled, AInt64,
                       AAnsi.size(), AUnicode, AContent ? AContent->GetText() : "nil"));
  }
  void Ping() override { Record("Ping"); }
  void Call(int32_t AValue, const TKVXPtr<IKVXTestCallback>& ACallback) override {
    LastCallback = ACallback;
    Record("Call(" + std::to_string(AValue) + ")");
    // Replies through the callback with the value plus one, e.g. Call(5) leads to Done(6) on the
    // callback.
    if (ACallback) ACallback->Done(AValue + 1);
  }
  void Text(const std::string& AText) override { Record("Text(" + AText + ")"); }
  void Extra(int32_t AValue) override { Record("Extra(" + std::to_string(AValue) + ")"); }

 private:
  // The hook runs before recording, so a hook that throws leaves the call unrecorded, and a
  // waiting test sees the call only after the hook returns. The caller address is whatever the
  // remotable base reports for the call being served.
  void Record(const std::string& ACall) {
    if (OnCall) OnCall(ACall);
    Recorder.Add(ACall, GetLastRemoteCallerAddress());
  }
};

class TTestCallback : public TKVXRemotableObject, public virtual IKVXTestCallback {
 public:
  // Direct dispatch, as in TTestService's default.
  TTestCallback() { SetRemoteCallType(TKVXCommReceiverType::rtDirect); }
  TCallRecorder Recorder;
  void Done(int32_t ACode) override { Recorder.Add("Done(" + std::to_string(ACode) + ")"); }
};

// Stand-in of the meeting library's rights value and its factory ("IKVXInMeetingRights").
class TTestRights : public TKVXInterfacedObject,
                    public virtual IKVXInMeetingRights,
                    public virtual IKVXSerializable {
 public:
  explicit TTestRights(TKVXInMeetingRights ARights = 0) : FRights(ARights) {}
  TKVXInMeetingRights GetRights() override { return FRights; }
  // One character holds the rights value.
  std::string Serialize() override { return std::string(1, char(FRights)); }
  // Reads the first character back; an empty string makes at throw std::out_of_range.
  void Unserialize(const std::string& AFrom, int) override { FRights = uint8_t(AFrom.at(0)); }

 private:
  TKVXInMeetingRights FRights;
};

class TTestRightsFactory : public TKVXInterfacedObject,
                           public virtual IKVXUnserializedObjectFactory {
 public:
  // The content is the one-character form written by TTestRights::Serialize.
  TKVXPtr<IKVXInterface> CreateObject(const std::string& AContent) override {
    const auto rights = MakeKVX<TTestRights>();
    rights->Unserialize(AContent, 0);
    return TKVXPtr<IKVXInterface>(rights);
  }
  TKVXGuid GetGUID() override { return IKVXInMeetingRights::IID; }
};

inline void RegisterTestRightsFactory() {
  // Registered under the interface's name, the name the rights value travels by.
  RegisterUnserializedObjectFactory("IKVXInMeetingRights", MakeKVX<TTestRightsFactory>());
}

}  // namespace kvx::test
