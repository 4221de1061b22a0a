// The comm message parser, plain and de-obfuscating, on arbitrary bytes. A message it accepts
// must rebuild to the same bytes (apart from the sequence number the writer assigns).
#include <cstdlib>
#include <cstring>
#include <span>

#include "comm/message/KVXCommObfuscator.h"
#include "comm/message/KVXCommObfuscatorImpl.h"
#include "foundation/reports/KVXException.h"

using namespace kvx;

namespace {

const TKVXBytes& Key() {
  static const TKVXBytes key = BuildObfuscationKey("fuzz-meeting@host");
  return key;
}

// Demands a message with non-empty content and at least one destination, all valid; the builder
// then writes it again with the priority and reliability that IsCommMsg reads from the input, and
// only the first byte and everything from offset 5 on must match.
void CheckRebuild(std::span<const uint8_t> AIn, const IKVXCommMsgParser& AParser) {
  const auto msg = AParser.GetMsg();
  if (!msg || AParser.GetDestinations().empty() || msg->GetMsg().Length() < 1) abort();
  for (const auto& d : AParser.GetDestinations())
    if (!d.IsValid()) abort();
  TKVXMsgPriority priority = TKVXMsgPriority::mpNormal;
  bool reliable = false;
  // Any input the parser accepted must also pass this check; its two outputs are what the rebuild
  // needs.
  if (!TKVXCommMsgParser::IsCommMsg(AIn, priority, reliable)) abort();
  TKVXRemoteGatewayMsgBuilder builder;
  TKVXCommMsg rebuilt;
  builder.BuildMsg(msg, AParser.GetDestinations(), rebuilt, reliable, priority);
  const auto out = rebuilt.Bytes();
  if (out.size() != AIn.size() || out[0] != AIn[0] ||
      std::memcmp(out.data() + 5, AIn.data() + 5, AIn.size() - 5) != 0)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  // The extractors' results are unused: these calls only have to end normally or with an
  // EKVXException.
  try {
    TKVXCommMsgParser::ExtractSequenceNumber(in);
  } catch (const EKVXException&) {
  }
  try {
    TKVXCommMsgParser::ExtractSourceID(in);
  } catch (const EKVXException&) {
  }
  try {
    const auto parser = MakeKVX<TKVXCommMsgParser>(in);
    CheckRebuild(in, *parser);
  } catch (const EKVXException&) {
  }

  TKVXBytes packet(in.begin(), in.end());
  try {
    const auto parser = MakeKVX<TKVXCommDeObfuscatorAndMsgParser>(packet, Key());
    CheckRebuild(packet, *parser);
  } catch (const EKVXException&) {
  }
  if (size > 0 && std::memcmp(packet.data(), data, std::min<size_t>(size, 13)) != 0) abort();

  // The packet-keeping path gives the same message as the copying one.
  static const TKVXXorKey prepared(Key());
  TKVXBytes kept(in.begin(), in.end());
  try {
    TKVXPtr<IKVXCommReceivedMsg> msg;
    TKVXCommAddressArray dests;
    // The packet is moved in, so the plain parser below reads the separate copy, packet, as the
    // earlier parse left it.
    DeObfuscateAndParseCommMsg(std::move(kept), prepared, msg, dests);
    const auto parser = MakeKVX<TKVXCommMsgParser>(std::span<const uint8_t>(packet));
    if (!(parser->GetMsg()->GetMsg() == msg->GetMsg()) || parser->GetDestinations() != dests)
      abort();
  } catch (const EKVXException&) {
  }
  return 0;
}
