#pragma once
// The comm message classes: received message, header writer, parser. Any thread.

#include <atomic>

#include "comm/message/KVXCommMsgFormat.h"

namespace kvx {

class TKVXCommReceivedMsg : public TKVXInterfacedObject, public IKVXCommReceivedMsg {
 public:
  // A view is copied: the message may outlive whoever keeps the viewed bytes.
  TKVXCommReceivedMsg(const TKVXCommAddress& ASourceAddress, TKVXCommMsg AMsg)
      : FSourceAddress(ASourceAddress), FMsg(AMsg.IsView() ? TKVXCommMsg(AMsg) : std::move(AMsg)) {}
  // Keeps the received packet; the payload is a view of its bytes from APayloadOffset on.
  TKVXCommReceivedMsg(const TKVXCommAddress& ASourceAddress, TKVXBytes APacket,
                      size_t APayloadOffset)
      : FSourceAddress(ASourceAddress),
        FPacket(std::move(APacket)),
        FMsg(TKVXCommMsg::View(std::span<const uint8_t>(FPacket).subspan(APayloadOffset))) {}

  TKVXCommAddress GetSourceAddress() const override { return FSourceAddress; }
  const TKVXCommMsg& GetMsg() const override { return FMsg; }

 private:
  const TKVXCommAddress FSourceAddress;
  const TKVXBytes FPacket;  // empty unless the payload views it
  const TKVXCommMsg FMsg;
};

// Sequence numbers count per priority from 1 and wrap silently; atomics, no lock.
class TKVXRemoteGatewayMsgBuilder : public TKVXInterfacedObject,
                                    public IKVXRemoteGatewayMsgBuilder {
 public:
  void BuildMsg(const TKVXPtr<IKVXCommReceivedMsg>& AMsg,
                const TKVXCommAddressArray& ATargetAddressList, TKVXCommMsg& AResult,
                bool AMsgReliable, TKVXMsgPriority AMsgPriority) override;

 private:
  std::atomic<uint32_t> FHighPrioritySequenceNumber{0};
  std::atomic<uint32_t> FNormalPrioritySequenceNumber{0};
};

// Parses APacket, which the received message keeps (its payload views it), and fills
// ADestinations (cleared first; reuse one array to spare its allocation). Raises EKVXException
// on a bad message; the text gives lengths and a short hex prefix, never the bytes as text.
void ParseCommMsg(TKVXBytes APacket, TKVXPtr<IKVXCommReceivedMsg>& AMsg,
                  TKVXCommAddressArray& ADestinations);

// Parses at construction and raises EKVXException on a bad message.
class TKVXCommMsgParser : public TKVXInterfacedObject, public IKVXCommMsgParser {
 public:
  // Copies the bytes once.
  explicit TKVXCommMsgParser(std::span<const uint8_t> AMsg);
  // Keeps the packet.
  explicit TKVXCommMsgParser(TKVXBytes&& AMsg);

  TKVXPtr<IKVXCommReceivedMsg> GetMsg() const override { return FReceivedMsg; }
  const TKVXCommAddressArray& GetDestinations() const override { return FTargetAddressList; }

  // Peeks at the clear header only.
  static bool IsCommMsg(std::span<const uint8_t> AMsg, TKVXMsgPriority& AMsgPriority,
                        bool& AMsgReliable);
  static bool IsCommMsg(std::span<const uint8_t> AMsg);
  // 0 when not a comm message; raises "not enough data" for a marker without a sequence number.
  static uint32_t ExtractSequenceNumber(std::span<const uint8_t> AMsg);
  // -1.-1 when not a comm message; raises "not enough data to extract sourceid" when too short.
  static TKVXCommAddress ExtractSourceID(std::span<const uint8_t> AMsg);

 private:
  TKVXPtr<IKVXCommReceivedMsg> FReceivedMsg;
  TKVXCommAddressArray FTargetAddressList;
};

}  // namespace kvx
