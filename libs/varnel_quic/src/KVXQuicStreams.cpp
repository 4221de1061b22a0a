// Channels on the wire: commands from the front become streams and datagrams, packets are filled
// high priority first, and what the peer sends is decoded and delivered.
#include <algorithm>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include "KVXQuicConnection.h"
#include "KVXQuicLog.h"

namespace kvx::quic {

namespace {

// Room a DATAGRAM frame needs beside its data in a short-header packet: first byte,
// connection id (at most 20), packet number (at most 4), AEAD tag (16), frame type and length.
constexpr size_t KDatagramOverhead = 1 + 20 + 4 + 16 + 1 + 4;
// The most pieces of a stream's unsent data passed to one write. A backlog held in more pieces
// than this goes out over later writes.
constexpr size_t KMaxVecs = 16;

// Turns the user pointer that ngtcp2 hands back to each callback into the connection again.
TQuicConnection* Self(void* AUser) { return static_cast<TQuicConnection*>(AUser); }

}  // namespace

// Hands a reliable stream's findings to the connection.
class TQuicConnection::TSink final : public IQuicMessageSink {
 public:
  // Built on the stack for a single Feed call in OnStreamData, so the references it keeps never
  // outlive that call.
  TSink(TQuicConnection& AConnection, TStream& AStream)
      : FConnection(AConnection), FStream(AStream) {}
  // Called for the channel header that opens a peer-created bidirectional stream. The front either
  // admits the channel or refuses it. If admitted, the stream takes the id, priority and
  // front-assigned serial, and it is registered under that serial so that later Send and Close
  // commands for the channel reach it.
  bool OnChannelHeader(int64_t AChannelId, uint8_t APriority) override {
    uint64_t serial = 0;
    if (!FConnection.FFront.AdmitPeerChannel(AChannelId, APriority, serial)) {
      Log(NC_LOG_WARNING, "peer opened channel %lld which is in use: refused",
          static_cast<long long>(AChannelId));
      return false;
    }
    FStream.ChannelId = AChannelId;
    FStream.Priority = APriority;
    FStream.Serial = serial;
    FConnection.FBySerial[serial] = &FStream;
    // This notification is optional; the front's Report wraps the call.
    auto* opened = FConnection.FFront.Callbacks().message_on_channel_implicitly_opened;
    if (opened) {
      FConnection.FFront.Report(
          [&] { opened(FConnection.FFront.User(), AChannelId, 1, APriority); });
    }
    return true;
  }
  // RecvSeq is post-incremented, so the messages on one stream are numbered 0, 1, 2 and so on.
  void OnMessage(const uint8_t* AData, size_t ALength) override {
    FConnection.Deliver(FStream.ChannelId, FStream.RecvSeq++, AData, ALength);
  }

 private:
  TQuicConnection& FConnection;
  TStream& FStream;
};

// Builds the ngtcp2 callback table. ngtcp2's own helpers handle the cryptography. Every other
// entry is a lambda that recovers the connection from the user pointer and the TStream from the
// stream user data, then calls the matching member below.
ngtcp2_callbacks TQuicConnection::Callbacks() {
  ngtcp2_callbacks cb{};
  cb.client_initial = ngtcp2_crypto_client_initial_cb;
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  // Nonce-level randomness covers ngtcp2's general needs. New connection ids and stateless reset
  // tokens use the random level, and the callback fails if GnuTLS cannot supply the bytes.
  cb.rand = [](uint8_t* ADest, size_t ALength, const ngtcp2_rand_ctx*) {
    gnutls_rnd(GNUTLS_RND_NONCE, ADest, ALength);
  };
  cb.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* ACid, uint8_t* AToken, size_t ACidLength,
                                void*) {
    if (gnutls_rnd(GNUTLS_RND_RANDOM, ACid->data, ACidLength) != 0 ||
        gnutls_rnd(GNUTLS_RND_RANDOM, AToken, NGTCP2_STATELESS_RESET_TOKENLEN) != 0) {
      return int(NGTCP2_ERR_CALLBACK_FAILURE);
    }
    ACid->datalen = ACidLength;
    return 0;
  };
  // Once FHandshakeDone is set, WritePacket may send datagrams and ApplyCommands routes unreliable
  // sends directly instead of holding them.
  cb.handshake_completed = [](ngtcp2_conn*, void* AUser) {
    auto* self = Self(AUser);
    self->FHandshakeDone = true;
    self->FConnectedReported = true;
    self->FNextStats = 0;
    Log(NC_LOG_DEBUG, "connected");
    if (auto* connected = self->FFront.Callbacks().connected) {
      self->FFront.Report([&] { connected(self->FFront.User()); });
    }
    return 0;
  };
  cb.recv_stream_data = [](ngtcp2_conn*, uint32_t AFlags, int64_t AStreamId, uint64_t,
                           const uint8_t* AData, size_t ALength, void* AUser, void* AStreamUser) {
    return Self(AUser)->OnStreamData(AFlags, AStreamId, AData, ALength,
                                     static_cast<TStream*>(AStreamUser));
  };
  // Ack returns how many bytes the acknowledgement frees. Those bytes are added to the released
  // counter for the stream's kind. Streams without user data are ignored.
  cb.acked_stream_data_offset = [](ngtcp2_conn*, int64_t, uint64_t AOffset, uint64_t ALength,
                                   void* AUser, void* AStreamUser) {
    auto* stream = static_cast<TStream*>(AStreamUser);
    if (!stream) return 0;
    uint64_t released = stream->Send.Ack(AOffset, ALength);
    (stream->Unreliable ? Self(AUser)->FReleasedUnreliable : Self(AUser)->FReleasedReliable) +=
        released;
    return 0;
  };
  cb.stream_open = [](ngtcp2_conn*, int64_t AStreamId, void* AUser) {
    Self(AUser)->OnStreamOpen(AStreamId);
    return 0;
  };
  cb.stream_close = [](ngtcp2_conn*, uint32_t, int64_t AStreamId, uint64_t, void* AUser,
                       void* AStreamUser) {
    Self(AUser)->OnStreamClose(AStreamId, static_cast<TStream*>(AStreamUser));
    return 0;
  };
  cb.stream_reset = [](ngtcp2_conn*, int64_t AStreamId, uint64_t, uint64_t, void* AUser,
                       void* AStreamUser) {
    // The peer gave up its direction: the channel is over, ours goes too.
    auto* self = Self(AUser);
    if (auto* stream = static_cast<TStream*>(AStreamUser)) {
      stream->Broken = true;
      if (stream->Serial) self->FFront.ForgetChannel(stream->ChannelId, stream->Serial);
    }
    self->FResets.emplace_back(AStreamId, KAppNoError);
    return 0;
  };
  // The peer has granted more flow-control credit, so the stream leaves its blocked state and goes
  // back into the ready queue if it has anything left to send.
  cb.extend_max_stream_data = [](ngtcp2_conn*, int64_t, uint64_t, void* AUser, void* AStreamUser) {
    if (auto* stream = static_cast<TStream*>(AStreamUser)) {
      stream->Blocked = false;
      Self(AUser)->MakeReady(stream);
    }
    return 0;
  };
  cb.recv_datagram = [](ngtcp2_conn*, uint32_t, const uint8_t* AData, size_t ALength, void* AUser) {
    Self(AUser)->OnDatagram(AData, ALength);
    return 0;
  };
  cb.lost_datagram = [](ngtcp2_conn*, uint64_t, void* AUser) {
    ++Self(AUser)->FStats.datagrams_lost;
    return 0;
  };
  return cb;
}

// FCommands is reused from one call to the next and cleared at the end. Nothing happens if the
// front has no commands.
void TQuicConnection::ApplyCommands() {
  if (!FFront.TakeCommands(FCommands)) return;
  for (auto& command : FCommands) {
    switch (command.Kind) {
      // The channel header goes first in the send buffer. The stream is registered by serial
      // straight away, so Send commands later in the same batch are appended behind the header. It
      // waits in FUnopenedBidi until OpenStreams obtains a stream id.
      case TQuicCommand::EKind::Open: {
        auto stream = std::make_unique<TStream>();
        stream->ChannelId = command.ChannelId;
        stream->Serial = command.Serial;
        stream->Priority = command.Priority;
        stream->Decoder = std::make_unique<TQuicStreamDecoder>(false);
        std::vector<uint8_t> header(KChannelHeaderSize);
        PutChannelHeader(header.data(), command.ChannelId, command.Priority);
        stream->Send.Append(std::move(header));
        FBySerial[command.Serial] = stream.get();
        FUnopenedBidi.push_back(std::move(stream));
        break;
      }
      // Before the handshake the peer's datagram limit cannot be read, so unreliable messages are
      // kept as they are and routed later by RouteHeldDatagrams.
      case TQuicCommand::EKind::Send:
        if (!command.Reliable) {
          ++FStats.messages_sent;
          if (FHandshakeDone) {
            RouteUnreliable(std::move(command.Bytes), command.Priority);
          } else {
            FDatagrams[command.Priority].push_back(std::move(command.Bytes));
          }
        } else if (auto it = FBySerial.find(command.Serial);
                   it != FBySerial.end() && !it->second->FinSent && !it->second->Broken) {
          ++FStats.messages_sent;
          it->second->Send.Append(std::move(command.Bytes));
          MakeReady(it->second);
        } else {
          // A dropped message is still counted as released, the same way acknowledged or cleared
          // bytes are.
          FReleasedReliable += command.Bytes.size();  // the channel ended meanwhile
        }
        break;
      // Close only sets a flag. WritePacket sends the FIN together with the last unsent bytes, or
      // on its own if nothing is left. An unknown serial is ignored.
      case TQuicCommand::EKind::Close:
        if (auto it = FBySerial.find(command.Serial); it != FBySerial.end()) {
          it->second->CloseRequested = true;
          MakeReady(it->second);
        }
        break;
    }
  }
  FCommands.clear();
}

// Returns the largest unreliable message that fits in one datagram, or 0 when the peer allows no
// useful datagram size. Example: the peer allows 1200 and the path allows 1452. That gives packet
// = 1452 and frame = 1200 − 5 = 1195, while 1452 − 46 = 1406, so the limit is 1195.
size_t TQuicConnection::DatagramLimit() {
  const ngtcp2_transport_params* remote = ngtcp2_conn_get_remote_transport_params(FConn);
  if (!remote || remote->max_datagram_frame_size <= 8) return 0;
  size_t packet = std::min(ngtcp2_conn_get_path_max_tx_udp_payload_size(FConn), size_t(1452));
  size_t frame = size_t(std::min<uint64_t>(remote->max_datagram_frame_size, 65535)) - 5;
  return std::min(packet - KDatagramOverhead, frame);
}

// A message within the limit, including any message when the limit is 0 and only an empty one
// fits, joins the datagram queue of its priority. Anything larger goes onto its own unidirectional
// stream.
void TQuicConnection::RouteUnreliable(std::vector<uint8_t>&& AMessage, uint8_t APriority) {
  if (AMessage.size() <= DatagramLimit()) {
    FDatagrams[APriority].push_back(std::move(AMessage));
    return;
  }
  // Too large for one datagram: alone on a unidirectional stream, ended at once.
  auto stream = std::make_unique<TStream>();
  stream->Uni = true;
  stream->Unreliable = true;
  stream->Priority = APriority;
  stream->CloseRequested = true;
  stream->Send.Append(std::move(AMessage));
  FUnopenedUni.push_back(std::move(stream));
}

// Swapping first means RouteUnreliable can push back into FDatagrams[priority] while the held copy
// is being walked. Messages that still fit return to their queue in their original order.
void TQuicConnection::RouteHeldDatagrams() {
  for (uint8_t priority = 0; priority < 2; ++priority) {
    std::deque<std::vector<uint8_t>> held;
    held.swap(FDatagrams[priority]);
    for (auto& message : held) RouteUnreliable(std::move(message), priority);
  }
}

// Held datagrams are routed only on the first call.
void TQuicConnection::OpenStreams() {
  if (!FRoutedHeld) {
    FRoutedHeld = true;
    RouteHeldDatagrams();
  }
  // Each stream is registered with ngtcp2 as its user data. Opening stops at the first refusal, so
  // queue order is kept. Bidirectional streams are opened before unidirectional ones.
  auto open = [&](std::deque<std::unique_ptr<TStream>>& AQueue, bool ABidi) {
    while (!AQueue.empty()) {
      int64_t id = -1;
      TStream* stream = AQueue.front().get();
      int rv = ABidi ? ngtcp2_conn_open_bidi_stream(FConn, &id, stream)
                     : ngtcp2_conn_open_uni_stream(FConn, &id, stream);
      if (rv != 0) return;  // no stream credit yet: the peer's MAX_STREAMS brings more
      stream->StreamId = id;
      // Ownership moves into FStreams, keyed by stream id. The raw pointer stays valid because
      // moving the unique_ptr does not move the TStream.
      FStreams[id] = std::move(AQueue.front());
      AQueue.pop_front();
      MakeReady(stream);
    }
  };
  open(FUnopenedBidi, true);
  open(FUnopenedUni, false);
}

// A stream is ready when it is open, has flow-control credit, has not ended, and has either bytes
// to send or a pending close.
bool TQuicConnection::IsReady(const TStream* AStream) {
  return AStream->StreamId >= 0 && !AStream->Blocked && !AStream->FinSent &&
         (AStream->Send.UnsentBytes() > 0 || AStream->CloseRequested);
}

// InReady stops a stream from being queued twice. Entries that are no longer ready are removed
// later by NextStream.
void TQuicConnection::MakeReady(TStream* AStream) {
  if (AStream->InReady || !IsReady(AStream)) return;
  AStream->InReady = true;
  FReady[AStream->Priority].push_back(AStream);
}

// Gives every stream that hit STREAM_DATA_BLOCKED in WritePacket another try.
void TQuicConnection::UnblockStreams() {
  for (TStream* stream : FBlocked) {
    stream->Blocked = false;
    MakeReady(stream);
  }
  FBlocked.clear();
}

// Applies the resets queued by stream_reset and OnStreamFault, each with its own code.
void TQuicConnection::ShutdownLater() {
  for (auto [id, code] : FResets) ngtcp2_conn_shutdown_stream(FConn, id, code);
  FResets.clear();
}

// Drops front entries that are no longer ready, clearing InReady so MakeReady can queue them again
// later. The stream returned stays at the front, and WritePacket pops it after writing.
TQuicConnection::TStream* TQuicConnection::NextStream(int APriority) {
  auto& queue = FReady[APriority];
  while (!queue.empty()) {
    TStream* stream = queue.front();
    if (IsReady(stream)) return stream;
    stream->InReady = false;
    queue.pop_front();
  }
  return nullptr;
}

// Builds one packet in ADest. At each priority, from 1 down to 0, a pending datagram comes before
// the streams, and a priority-1 stream comes before any priority-0 datagram. A WRITE_MORE result
// lets ngtcp2 add more frames to the same packet, so the loop goes on. It returns the packet
// length, 0 or an error.
ngtcp2_ssize TQuicConnection::WritePacket(uint8_t* ADest, size_t ADestLength, ngtcp2_tstamp ATs) {
  FDatagramSkip = false;
  bool empty = true;  // nothing of ours in this packet yet
  for (;;) {
    TStream* stream = nullptr;
    int datagram = -1;
    for (int priority = 1; priority >= 0 && !stream && datagram < 0; --priority) {
      if (FHandshakeDone && !FDatagramSkip && !FDatagrams[priority].empty()) {
        datagram = priority;
      } else {
        stream = NextStream(priority);
      }
    }
    if (datagram >= 0) {
      auto& message = FDatagrams[datagram].front();
      ngtcp2_vec vec{message.data(), message.size()};
      int accepted = 0;
      ngtcp2_ssize nwrite =
          ngtcp2_conn_writev_datagram(FConn, nullptr, nullptr, ADest, ADestLength, &accepted,
                                      NGTCP2_WRITE_DATAGRAM_FLAG_MORE, 0, &vec, 1, ATs);
      // Too large for the peer, or a peer without datagrams: it can never go.
      bool never = nwrite == NGTCP2_ERR_INVALID_ARGUMENT || nwrite == NGTCP2_ERR_INVALID_STATE;
      // A datagram that fails to fit into a packet holding nothing of ours on two calls in a row
      // is dropped and counted as lost. For example: the first call returns the packet with
      // FDatagramMisses at 1 and skips the datagram for that packet; the second such miss reaches
      // 2 and pops it.
      if (accepted || never || (nwrite > 0 && empty && ++FDatagramMisses >= 2)) {
        if (!accepted) ++FStats.datagrams_lost;
        FReleasedUnreliable += message.size();
        FDatagrams[datagram].pop_front();
        FDatagramMisses = 0;
      } else if (nwrite > 0) {
        // FDatagramSkip is reset at the start of each call, so only the rest of this packet goes
        // to streams.
        FDatagramSkip = true;  // no room left in this packet
      }
      if (nwrite == NGTCP2_ERR_WRITE_MORE) {
        empty = false;
        continue;
      }
      // The message has already been discarded, so building the packet continues.
      if (never) continue;
      return nwrite;
    }
    // With no datagram and no ready stream, a write with no stream still sends acknowledgements
    // and control frames.
    if (!stream) {
      ngtcp2_ssize datalen = 0;
      return ngtcp2_conn_writev_stream(FConn, nullptr, nullptr, ADest, ADestLength, &datalen,
                                       NGTCP2_WRITE_STREAM_FLAG_NONE, -1, nullptr, 0, ATs);
    }
    ngtcp2_vec vecs[KMaxVecs];
    size_t count = stream->Send.Unsent(vecs, KMaxVecs);
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) total += vecs[i].len;
    // Example: 3000 bytes are unsent, a close is requested and the vecs cover all 3000, so FIN is
    // requested. If ngtcp2 takes only 1200, FinSent stays false and FIN is tried again with the
    // remaining 1800. With a close and no bytes, total is 0 and FIN goes alone.
    bool fin = stream->CloseRequested && total == stream->Send.UnsentBytes();
    uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE | (fin ? NGTCP2_WRITE_STREAM_FLAG_FIN : 0);
    ngtcp2_ssize datalen = -1;
    ngtcp2_ssize nwrite =
        ngtcp2_conn_writev_stream(FConn, nullptr, nullptr, ADest, ADestLength, &datalen, flags,
                                  stream->StreamId, vecs, count, ATs);
    // Round robin: the stream goes behind the others of its priority.
    FReady[stream->Priority].pop_front();
    // Cleared so that MakeReady below can put the stream at the back of its queue.
    stream->InReady = false;
    // A datalen of −1 means none of the stream's bytes went into the packet.
    if (datalen >= 0) {
      stream->Send.MarkSent(size_t(datalen));
      if (fin && uint64_t(datalen) == total) stream->FinSent = true;
    }
    switch (nwrite) {
      // The stream stays out of FReady until extend_max_stream_data or UnblockStreams, and the
      // loop tries the next stream.
      case NGTCP2_ERR_STREAM_DATA_BLOCKED:
        stream->Blocked = true;
        FBlocked.push_back(stream);
        continue;
      case NGTCP2_ERR_STREAM_SHUT_WR:
      case NGTCP2_ERR_STREAM_NOT_FOUND:
        // With FinSent set, IsReady no longer accepts the stream, so it is never queued again.
        stream->FinSent = true;  // nothing more can go on it
        continue;
      case NGTCP2_ERR_WRITE_MORE:
        empty = false;
        MakeReady(stream);
        continue;
      // The stream is queued again if it is still ready, and the finished packet, 0 or the error
      // goes back to the caller.
      default:
        MakeReady(stream);
        return nwrite;
    }
  }
}

// FMessageNumber counts every message on the connection, across channels and datagrams, and the
// count rises even when no callback is set.
void TQuicConnection::Deliver(int64_t AChannelId, uint64_t ASeq, const uint8_t* AData,
                              size_t ALength) {
  uint64_t number = FMessageNumber++;
  ++FStats.messages_received;
  auto* received = FFront.Callbacks().on_message_received;
  if (!received) return;
  FFront.Report([&] {
    received(FFront.User(), FCid.data, FCid.datalen, AData, ALength, number, AChannelId, ASeq);
  });
}

// Credit is returned before any check, so bytes arriving on unknown or broken streams still give
// the peer its window back.
int TQuicConnection::OnStreamData(uint32_t AFlags, int64_t AStreamId, const uint8_t* AData,
                                  size_t ALength, TStream* AStream) {
  // Credit comes back as soon as the bytes are taken; the receive budget bounds what waits.
  ngtcp2_conn_extend_max_stream_offset(FConn, AStreamId, ALength);
  ngtcp2_conn_extend_max_offset(FConn, ALength);
  if (!AStream || AStream->Broken) return 0;
  bool fin = (AFlags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0;
  // FGathered follows the bytes held in unfinished messages across all streams, by adding the
  // change in Gathered. Example: a 500-byte partial message adds 500. At FIN those 500 are taken
  // away before Finish hands the message over.
  if (AStream->UniDecoder) {
    size_t before = AStream->UniDecoder->Gathered();
    EDecode result = AStream->UniDecoder->Feed(AData, ALength);
    FGathered = FGathered + AStream->UniDecoder->Gathered() - before;
    if (result == EDecode::Ok && fin) {
      TUnreliableHeader header;
      std::vector<uint8_t> message;
      FGathered -= AStream->UniDecoder->Gathered();
      result = AStream->UniDecoder->Finish(header, message);
      if (result == EDecode::Ok)
        Deliver(header.ChannelId, header.Seq, message.data(), message.size());
    }
    if (result != EDecode::Ok) OnStreamFault(AStream, result);
  } else if (AStream->Decoder) {
    size_t before = AStream->Decoder->Gathered();
    TSink sink(*this, *AStream);
    EDecode result = AStream->Decoder->Feed(AData, ALength, sink);
    FGathered = FGathered + AStream->Decoder->Gathered() - before;
    if (result == EDecode::Ok && fin) result = AStream->Decoder->Finish();
    if (result != EDecode::Ok) {
      OnStreamFault(AStream, result);
    } else if (fin) {
      OnPeerFinished(AStream);
    }
  }
  // Returning NGTCP2_ERR_CALLBACK_FAILURE makes ngtcp2's packet read fail, so nothing more from
  // this packet is processed. FPendingCloseCode holds the close code.
  if (FPendingClose) return NGTCP2_ERR_CALLBACK_FAILURE;
  if (FGathered > KReceiveBudget) {
    Log(NC_LOG_ERROR, "over %zu bytes of unfinished messages: closing", KReceiveBudget);
    FPendingClose = true;
    FPendingCloseCode = KAppReceiveLimit;
    return NGTCP2_ERR_CALLBACK_FAILURE;
  }
  return 0;
}

// TooLarge closes the whole connection. Truncated ends a bidirectional channel as if the peer had
// finished it, and only marks a unidirectional stream broken. Every other fault resets the stream,
// with KAppChannelInUse for a refused header and KAppProtocolError otherwise.
void TQuicConnection::OnStreamFault(TStream* AStream, EDecode AFault) {
  Log(NC_LOG_WARNING, "stream %lld of channel %lld: %s", static_cast<long long>(AStream->StreamId),
      static_cast<long long>(AStream->ChannelId), DecodeText(AFault));
  AStream->Broken = true;
  if (AFault == EDecode::TooLarge) {
    FPendingClose = true;
    FPendingCloseCode = KAppMessageTooLarge;
    return;
  }
  if (AStream->Serial) FFront.ForgetChannel(AStream->ChannelId, AStream->Serial);
  if (AFault != EDecode::Truncated) {
    FResets.emplace_back(AStream->StreamId,
                         AFault == EDecode::Refused ? KAppChannelInUse : KAppProtocolError);
  } else if (!AStream->Uni) {
    OnPeerFinished(AStream);
  }
}

// The front forgets the channel. On a bidirectional stream our side also closes, with the FIN sent
// once any unsent bytes have gone.
void TQuicConnection::OnPeerFinished(TStream* AStream) {
  if (AStream->Serial) FFront.ForgetChannel(AStream->ChannelId, AStream->Serial);
  if (!AStream->Uni && !AStream->CloseRequested) {
    AStream->CloseRequested = true;
    MakeReady(AStream);
  }
}

// Handles a stream the peer opened. A bidirectional stream gets a decoder built with true, where
// locally opened ones use false. A unidirectional stream only receives, so FinSent keeps it out of
// the ready queues.
void TQuicConnection::OnStreamOpen(int64_t AStreamId) {
  auto stream = std::make_unique<TStream>();
  stream->StreamId = AStreamId;
  if (ngtcp2_is_bidi_stream(AStreamId)) {
    stream->Decoder = std::make_unique<TQuicStreamDecoder>(true);
  } else {
    stream->Uni = true;
    stream->FinSent = true;  // nothing of ours goes on it
    stream->UniDecoder = std::make_unique<TQuicUniStreamDecoder>();
  }
  ngtcp2_conn_set_stream_user_data(FConn, AStreamId, stream.get());
  FStreams[AStreamId] = std::move(stream);
}

// Unacknowledged send bytes count as released, and the bytes its decoders hold are taken out of
// the receive budget.
void TQuicConnection::ReleaseStream(TStream* AStream) {
  uint64_t released = AStream->Send.Clear();
  (AStream->Unreliable ? FReleasedUnreliable : FReleasedReliable) += released;
  if (AStream->Decoder) FGathered -= AStream->Decoder->Gathered();
  if (AStream->UniDecoder) FGathered -= AStream->UniDecoder->Gathered();
  AStream->Decoder.reset();
  AStream->UniDecoder.reset();
}

void TQuicConnection::OnStreamClose(int64_t AStreamId, TStream* AStream) {
  if (!AStream) return;
  ReleaseStream(AStream);
  if (AStream->Serial) {
    FFront.ForgetChannel(AStream->ChannelId, AStream->Serial);
    FBySerial.erase(AStream->Serial);
  }
  for (auto& queue : FReady) std::erase(queue, AStream);
  std::erase(FBlocked, AStream);
  if (!ngtcp2_conn_is_local_stream(FConn, AStreamId)) {
    if (ngtcp2_is_bidi_stream(AStreamId)) {
      ngtcp2_conn_extend_max_streams_bidi(FConn, 1);
    } else {
      ngtcp2_conn_extend_max_streams_uni(FConn, 1);
    }
  }
  FStreams.erase(AStreamId);
}

// A datagram without a valid header is dropped. Otherwise its payload after the header is
// delivered with the header's channel and sequence.
void TQuicConnection::OnDatagram(const uint8_t* AData, size_t ALength) {
  auto header = ParseUnreliableHeader(AData, ALength);
  if (!header) {
    Log(NC_LOG_WARNING, "datagram of %zu bytes without a valid header: dropped", ALength);
    return;
  }
  Deliver(header->ChannelId, header->Seq, AData + KUnreliableHeaderSize,
          ALength - KUnreliableHeaderSize);
}

}  // namespace kvx::quic
