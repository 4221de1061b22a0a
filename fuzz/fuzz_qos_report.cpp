// The peer's QoS report on arbitrary bytes, as the network information exchanger receives it.
// A report the reader accepts must write back to the same bytes, bandwidths below zero read as
// zero; the exchanger may refuse a payload only with EKVXException, and hands its receiver only
// known states.
#include <cstdlib>
#include <cstring>
#include <span>

#include "KVXQoSTestDoubles.h"
#include "comm/message/KVXCommMsgFormatImpl.h"
#include "comm/qos/KVXCommNetworkInformationExchanger.h"
#include "foundation/reports/KVXException.h"

using namespace kvx;

namespace {

class TCheckingReceiver : public TKVXInterfacedObject,
                          public virtual IKVXRemoteNetworkInfoReceiver {
 public:
  void ReceiveNetworkInfo(const TKVXUpDownNetworkFlowsInfo& AInfo) override {
    if (AInfo.Upload.State > nsBad || AInfo.DownloadHigh.Bandwidth < 0 ||
        AInfo.DownloadNormal.Bandwidth < 0)
      abort();
    (void)AInfo.ToString();
  }
};

class TNoCadencer : public TKVXInterfacedObject, public virtual IKVXMulticastCadencer {
 public:
  void AddListener(const TKVXPtr<IKVXCadencerEvent>&) override {}
  void RemoveListener(const TKVXPtr<IKVXCadencerEvent>&) override {}
};

TKVXCommNetworkInformationExchanger& Exchanger() {
  static const auto exchanger = [] {
    auto e = MakeKVX<TKVXCommNetworkInformationExchanger>(
        MakeKVX<test::TRecordingEndPointFactory>(), false, 400, NewChronometer(), NewChronometer(),
        MakeKVX<TNoCadencer>());
    e->InitRemoteNetworkInfoReceiver(MakeKVX<TCheckingReceiver>());
    e->SetOwnerID(7);
    return e;
  }();
  return *exchanger;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  if (const auto report = TKVXUpDownNetworkFlowsInfo::FromBytes(in)) {
    if (size != size_t(TKVXUpDownNetworkFlowsInfo::CSize) || report->Upload.State > nsBad) abort();
    auto expected = std::vector<uint8_t>(in.begin(), in.end());
    for (const size_t at : {size_t(3), size_t(11)})
      if (expected[at] & 0x80) std::memset(expected.data() + at - 3, 0, 4);
    const auto written = report->ToBytes();
    if (std::memcmp(written.data(), expected.data(), written.size()) != 0) abort();
    (void)report->ToString();
  }
  // The first byte picks the source object, so both the trusted and another one are tried.
  const int32_t source = size > 0 && (data[0] & 1) ? 1008 : 1007;
  try {
    Exchanger().Receive(
        MakeKVX<TKVXCommReceivedMsg>(MakeCommAddress(0, source), TKVXCommMsg::View(in)));
  } catch (const EKVXException&) {
  }
  return 0;
}
