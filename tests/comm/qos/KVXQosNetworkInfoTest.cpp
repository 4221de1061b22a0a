/*
 * Checks the 21-byte QoS report: writing it, reading it back and its text form, refusing reports
 * of the wrong size or with an unknown state, reading a negative rate as zero, and the texts of
 * the network states.
 */
#include "comm/qos/KVXQosNetworkInfo.h"

#include <gtest/gtest.h>

#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// Written by hand from the layout: dl-high bw 1000 seq 7, dl-normal bw 70000 seq 0x01020304,
// upload max 0xFFFFFFFE, state medium.
const std::vector<uint8_t> CReport = {0xE8, 0x03, 0x00, 0x00, 0x07, 0x00, 0x00,
                                      0x00, 0x70, 0x11, 0x01, 0x00, 0x04, 0x03,
                                      0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x01};

TEST(QosNetworkInfo, ReportLayoutIsLittleEndianWithTheStateLast) {
  TKVXUpDownNetworkFlowsInfo info;
  info.DownloadHigh = {1000, 7};
  info.DownloadNormal = {70000, 0x01020304};
  info.Upload = {0xFFFFFFFE, nsMedium};
  const auto bytes = info.ToBytes();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), CReport);

  const auto read = TKVXUpDownNetworkFlowsInfo::FromBytes(CReport);
  ASSERT_TRUE(read);
  // The text gives the sequence number in decimal: 0x01020304 is 16909060.
  EXPECT_EQ(read->ToString(),
            "dl-high: bw=1000 SequenceNumber=7 dl-normal: bw=70000 SequenceNumber=16909060 "
            "upload: max=4294967294 state=Medium");
}

TEST(QosNetworkInfo, BadReportsAreRefusedAndNegativeRatesReadZero) {
  auto bytes = CReport;
  bytes[20] = 3;  // no such state
  EXPECT_FALSE(TKVXUpDownNetworkFlowsInfo::FromBytes(bytes));
  // One byte short and one byte over are both refused: the size must be exactly 21.
  EXPECT_FALSE(TKVXUpDownNetworkFlowsInfo::FromBytes(std::span(CReport).first(20)));
  bytes = CReport;
  bytes.push_back(0);
  EXPECT_FALSE(TKVXUpDownNetworkFlowsInfo::FromBytes(bytes));

  bytes = CReport;
  bytes[3] = 0x80;  // dl-high bandwidth negative
  const auto read = TKVXUpDownNetworkFlowsInfo::FromBytes(bytes);
  ASSERT_TRUE(read);
  // A negative rate reads as 0, while the rest of the report, such as the sequence number, is
  // still read.
  EXPECT_EQ(read->DownloadHigh.Bandwidth, 0);
  EXPECT_EQ(read->DownloadHigh.SequenceNumber, 7u);
}

TEST(QosNetworkInfo, StateTexts) {
  EXPECT_EQ(QoSStateToText(nsOptimal), "Optimal");
  EXPECT_EQ(QoSStateToText(nsBad), "Bad");
  EXPECT_EQ(QoSStateToResourceId(nsMedium), "RSQoSMedium");
  // A state value outside the three known ones throws EAbort.
  EXPECT_THROW(QoSStateToText(3), EAbort);  // "us"
  EXPECT_EQ(NetworkFlowAnalysisToString({1234, nsBad}), "max=1234 state=Bad");
}

}  // namespace
}  // namespace kvx
