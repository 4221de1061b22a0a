// The QUIC client's pure parts: failure texts, the library's log lines, channel records and the
// loss statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/printf.h>

#include "KVXNetworkClientTestDoubles.h"
#include "KVXTestLogCapture.h"
#include "comm/network/quic/KVXQuicNetworkClientImpl.h"
#include "comm/network/quic/KVXSenderQosMitigerImpl.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {
namespace {

TEST(KVXQuicNetworkClientTest, LibraryFailureTextsMapToConnectionErrors) {
  // Mapping is case-sensitive: only lowercase "timeout" and "certificate" get their own errors and
  // canonical texts. Anything else, "Timeout" and "" included, is ceRejected with the text kept as
  // given.
  const struct {
    const char* Text;
    TKVXConnectionError Error;
    const char* Reported;
  } cases[] = {
      {"timeout", TKVXConnectionError::ceTimeout, "Timeout"},
      {"certificate", TKVXConnectionError::ceCertificate, "Certificate"},
      {"Timeout", TKVXConnectionError::ceRejected, "Timeout"},
      {"connection refused", TKVXConnectionError::ceRejected, "connection refused"},
      {"", TKVXConnectionError::ceRejected, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const TQuicFailure failure = QuicConnectionFailure(c.Text);
    EXPECT_EQ(failure.Error, c.Error);
    EXPECT_EQ(failure.Text, c.Reported);
  }
}

TEST(KVXQuicNetworkClientTest, QuicLogLevelChoosesWhichLinesPass) {
  // Levels run from 0 to 5. "warning" passes 3 and up, "TRACE" (any case) passes all, and an
  // absent or unknown value passes only 4 and 5.
  const struct {
    const char* Param;  // nullptr: absent
    std::vector<int> Passing;
  } cases[] = {
      {"warning", {3, 4, 5}},
      {"TRACE", {0, 1, 2, 3, 4, 5}},
      {nullptr, {4, 5}},
      {"loud", {4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Param ? c.Param : "(absent)");
    auto params = NewProperties();
    if (c.Param) params.Put("quicloglevel", c.Param);
    const TLogLevel threshold = QuicLogThreshold(params);
    test::TLogCapture log;
    // The line's surrounding spaces and newline are trimmed. The level name is padded on the right
    // to 7 characters.
    for (int level = 0; level <= 5; ++level) LogQuicLine(threshold, level, "  line \n");
    std::vector<std::string> expected;
    for (int level : c.Passing)
      expected.push_back(fmt::sprintf("D [QUIC: %-7s] line", LogLevelName(level)));
    EXPECT_EQ(log.Lines(), expected);
  }
  test::TLogCapture log;
  // A threshold given directly passes level 4, whose name pads to "Error  ".
  LogQuicLine(TLogLevel::Error, 4, "x");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"D [QUIC: Error  ] x"});
}

TEST(KVXQuicNetworkClientTest, ChannelsDescribeThemselves) {
  // Before its infos are set, a channel describes itself by its QUIC address alone.
  TKVXQuicChannel channel(12);
  EXPECT_EQ(channel.ToString(), "Quic address: 12");
  channel.SetChannelInfos({TKVXCommAddress(3, 7).Value(), true, TKVXMsgPriority::mpHigh});
  EXPECT_EQ(channel.ToString(), "CommAddress: 3.7, Reliable: True, Priority: mpHigh");
  channel.SetChannelInfos({1, false, TKVXMsgPriority::mpNormal});
  // The raw value 1 prints as address 0.1, the same form as TKVXCommAddress(3, 7) printing 3.7.
  EXPECT_EQ(channel.ToString(), "CommAddress: 0.1, Reliable: False, Priority: mpNormal");
}

TEST(KVXQuicNetworkClientTest, SequenceGapsCountAsLosses) {
  TKVXQuicChannel channel(1);
  const struct {
    int64_t Seq;
    int32_t Lost;
  } steps[] = {{0, 0}, {1, 0}, {4, 2}, {3, -2}, {10, 6}};
  for (const auto& step : steps) EXPECT_EQ(channel.ReceivePacket(step.Seq), step.Lost) << step.Seq;
  EXPECT_EQ(channel.getLostPacket(), 6);

  TKVXQuicStat stats;
  // Channel 8 jumps from 0 to 3, losing 2. Channel 9 starts at 1, losing 1 because counting starts
  // before 0. The total is 3.
  stats.ReceivePacket(8, 0);
  stats.ReceivePacket(8, 3);
  stats.ReceivePacket(9, 1);  // message 0 of this channel never came
  EXPECT_EQ(stats.getPacketLostForChannel(8), 2);
  EXPECT_EQ(stats.getTotalPacketLost(), 3);
  test::TLogCapture log;
  // An unknown channel reports 0 losses and logs a warning.
  EXPECT_EQ(stats.getPacketLostForChannel(77), 0);
  EXPECT_TRUE(test::HasLine(log, "W QuicChannel not found"));
}

TEST(KVXQuicNetworkClientTest, StatisticsExistOnlyWhenAskedFor) {
  // Statistics are created only by the -showquicstats flag. The log level alone leaves none.
  SetQuicStat(nullptr);
  InitQuicNetworkLayer(NewProperties().Put("quicloglevel", "none"));
  EXPECT_FALSE(GetQuicStat());
  InitQuicNetworkLayer(CommandLineToProperties({"-showquicstats"}));
  EXPECT_TRUE(GetQuicStat());
  // The global is reset so later tests start without statistics.
  SetQuicStat(nullptr);
}

TEST(KVXQuicNetworkClientTest, AnUnconnectedClientDropsWhatItIsGiven) {
  auto monitor = MakeKVX<test::TCountingMonitor>();
  auto client = MakeKVX<TKVXQuicNetworkClient>();
  client->SetNetworkMonitor(monitor);
  client->Send(TKVXBytes{1, 2});
  // With no connection, send, deadline and disconnect all leave the monitor untouched.
  client->SetDeadline(1, true, TKVXMsgPriority::mpHigh, 100);
  client->Disconnect();
  EXPECT_TRUE(monitor->PushedMessages().empty());
  EXPECT_EQ(client->GetNetworkLayerName(), "Quic");
  client->Finalize();
}

TEST(KVXQuicNetworkClientTest, TheCreatorWrapsANewClientInAMitiger) {
  RegisterQuicNetworkClient();
  ASSERT_EQ(GetNetworkClientCreator(TKVXNetworkLayer::nlQuic), &CreateQuicNetworkClient);
  TKVXPtr<IKVXNetworkClient> client;
  // The registered creator's product is a mitiger around a QUIC client. It reports the wrapped
  // client's name, and is finalized to stop its pacing.
  CreateQuicNetworkClient(client);
  auto* mitiger = dynamic_cast<TKVXSenderQosMitiger*>(client.get());
  ASSERT_NE(mitiger, nullptr);
  EXPECT_EQ(client->GetNetworkLayerName(), "Quic");
  mitiger->Finalize();
}

}  // namespace
}  // namespace kvx
