// The test server's streams and datagrams: what it reads, echoes and writes.
#include "KVXQuicTestServerImpl.h"

namespace kvx::test {

// Frames AMessage with its 4-byte length and queues it. End grows by 4 plus the message size, so a
// 5-byte message adds 9. Nothing is sent here; Write sends from Out up to End.
void TKVXQuicTestServer::TImpl::QueueMessage(TStream& AStream, const std::string& AMessage) {
  std::string framed;
  AddNumber(framed, AMessage.size(), 4);
  framed += AMessage;
  AStream.End += framed.size();
  AStream.Out.push_back(std::move(framed));
}

// Returns null without opening when the connection is gone, not yet handshaken, or ngtcp2 refuses
// a new stream, for instance at the peer's stream limit. AFirst becomes the stream's first queued
// bytes and counts toward End.
TKVXQuicTestServer::TImpl::TStream* TKVXQuicTestServer::TImpl::OpenStream(TConn& AConn,
                                                                          std::string AFirst) {
  int64_t id;
  if (AConn.Gone || !AConn.Handshaken || ngtcp2_conn_open_bidi_stream(AConn.Conn, &id, nullptr)) {
    return nullptr;
  }
  auto stream = std::make_unique<TStream>();
  stream->Id = id;
  stream->End = AFirst.size();
  stream->Out.push_back(std::move(AFirst));
  ngtcp2_conn_set_stream_user_data(AConn.Conn, id, stream.get());
  return (AConn.Streams[id] = std::move(stream)).get();
}

// Opens a unidirectional stream for each pending echo, stopping at the first one ngtcp2 refuses.
// It then builds up to 256 packets, stopping early once ngtcp2 writes nothing. Each round sends a
// queued datagram if there is one, else stream data from the next eligible stream, else only
// control frames. Any other negative result closes the connection.
void TKVXQuicTestServer::TImpl::Write(TConn& AConn) {
  for (auto& bytes : AConn.UniEchoes) {
    int64_t id;
    if (ngtcp2_conn_open_uni_stream(AConn.Conn, &id, nullptr) != 0) break;
    auto stream = std::make_unique<TStream>();
    stream->Id = id;
    stream->Uni = true;
    stream->End = bytes.size();
    stream->Out.push_back(std::move(bytes));
    stream->FinWanted = true;
    ngtcp2_conn_set_stream_user_data(AConn.Conn, id, stream.get());
    AConn.Streams[id] = std::move(stream);
  }
  AConn.UniEchoes.clear();
  uint8_t packet[KPacket];
  ngtcp2_tstamp ts = Now();
  auto next = AConn.Streams.begin();
  for (int packets = 0; packets < 256; ++packets) {
    ngtcp2_ssize n = 0;
    ngtcp2_ssize datalen = -1;
    TStream* stream = nullptr;
    // Round robin: next persists across rounds and each stream is tried at most once. A stream is
    // eligible when it is not blocked, its FIN is not yet sent, and it has unsent bytes or a FIN
    // to send.
    for (size_t tried = 0; tried < AConn.Streams.size() && !stream; ++tried, ++next) {
      if (next == AConn.Streams.end()) next = AConn.Streams.begin();
      TStream& candidate = *next->second;
      if (!candidate.Blocked && !candidate.FinSent &&
          (candidate.Sent < candidate.End || candidate.FinWanted)) {
        stream = &candidate;
      }
    }
    if (AConn.Handshaken && !AConn.Datagrams.empty()) {
      ngtcp2_vec vec{reinterpret_cast<uint8_t*>(AConn.Datagrams.front().data()),
                     AConn.Datagrams.front().size()};
      int accepted = 0;
      n = ngtcp2_conn_writev_datagram(AConn.Conn, nullptr, nullptr, packet, sizeof packet,
                                      &accepted, NGTCP2_WRITE_DATAGRAM_FLAG_NONE, 0, &vec, 1, ts);
      // A datagram leaves the queue once a packet carries it, or when ngtcp2 rejects it as
      // invalid, so one bad datagram cannot stall the rest. On rejection no packet is sent this
      // round.
      if (accepted || n == NGTCP2_ERR_INVALID_ARGUMENT) AConn.Datagrams.pop_front();
      if (n == NGTCP2_ERR_INVALID_ARGUMENT) continue;
    } else if (stream) {
      // Collects up to 16 vectors of unsent bytes, skipping fully sent chunks and starting a
      // partly sent one at Sent. With OutBase 100, chunks of 10 and 20 bytes and Sent 105, the
      // vectors are the last 5 bytes of the first chunk and all 20 of the second.
      ngtcp2_vec vecs[16];
      size_t count = 0;
      uint64_t offset = stream->OutBase;
      for (auto& chunk : stream->Out) {
        uint64_t chunkEnd = offset + chunk.size();
        if (chunkEnd > stream->Sent && count < 16) {
          size_t skip = size_t(stream->Sent > offset ? stream->Sent - offset : 0);
          vecs[count++] = {reinterpret_cast<uint8_t*>(chunk.data()) + skip, chunk.size() - skip};
        }
        offset = chunkEnd;
      }
      // FIN is requested only when every queued chunk made it into the vectors.
      bool fin = stream->FinWanted && offset == stream->End && count < 16;
      n = ngtcp2_conn_writev_stream(AConn.Conn, nullptr, nullptr, packet, sizeof packet, &datalen,
                                    fin ? NGTCP2_WRITE_STREAM_FLAG_FIN : 0, stream->Id, vecs, count,
                                    ts);
      // Flow control stops this stream until the peer grants more credit. The round is spent
      // without sending.
      if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
        stream->Blocked = true;
        continue;
      }
      // The stream can no longer be written. Marking FinSent takes it out of the rotation.
      if (n == NGTCP2_ERR_STREAM_SHUT_WR || n == NGTCP2_ERR_STREAM_NOT_FOUND) {
        stream->FinSent = true;
        continue;
      }
      // datalen counts the stream bytes placed in this packet and stays negative when none were.
      if (datalen >= 0) {
        stream->Sent += uint64_t(datalen);
        // The FIN counts as sent only once every queued byte has gone out with it.
        if (fin && stream->Sent == stream->End) stream->FinSent = true;
      }
    } else {
      // With no stream or datagram pending, this still lets ngtcp2 write acknowledgements,
      // handshake data and other control frames.
      n = ngtcp2_conn_writev_stream(AConn.Conn, nullptr, nullptr, packet, sizeof packet, &datalen,
                                    0, -1, nullptr, 0, ts);
    }
    if (n < 0) {
      ngtcp2_connection_close_error error;
      ngtcp2_connection_close_error_set_transport_error_liberr(&error, int(n), nullptr, 0);
      CloseConn(AConn, error);
      return;
    }
    if (n == 0) break;
    SendTo(AConn, packet, size_t(n));
  }
  // Records the send time for ngtcp2's pacing after each batch.
  ngtcp2_conn_update_pkt_tx_time(AConn.Conn, ts);
}

// Unidirectional streams are buffered whole and parsed only at FIN: channel (8 bytes), priority
// (1), sequence (8), then the payload. Below 17 bytes the stream is ignored. Bidirectional streams
// are parsed incrementally, because a header, a length or a body may be split over any number of
// calls.
void TKVXQuicTestServer::TImpl::OnStreamData(TConn& AConn, TStream& AStream, const uint8_t* AData,
                                             size_t ALength, bool AFin) {
  bool echo = Mode == EQuicServerMode::Echo;
  if (AStream.Uni) {
    AStream.In.append(reinterpret_cast<const char*>(AData), ALength);
    if (!AFin) return;
    if (AStream.In.size() >= 17) {
      Count(TQuicServerEvent::EKind::UniMessage, int64_t(Number(AStream.In, 0, 8)),
            int(uint8_t(AStream.In[8])), Number(AStream.In, 9, 8), AStream.In.data() + 17,
            AStream.In.size() - 17);
      if (echo) AConn.UniEchoes.push_back(AStream.In);
    }
    AStream.In.clear();
    return;
  }
  // In gathers the header and each length; a body is kept only when something needs its bytes.
  const bool keep = Mode != EQuicServerMode::Sink;
  size_t at = 0;
  // Moves bytes from this call into In until In holds AWanted, and returns whether it does. If In
  // holds 3 of 9 header bytes and 10 arrive, it takes 6, leaving at at 6.
  auto gather = [&](size_t AWanted) {
    size_t take = std::min(AWanted - AStream.In.size(), ALength - at);
    AStream.In.append(reinterpret_cast<const char*>(AData) + at, take);
    at += take;
    return AStream.In.size() == AWanted;
  };
  auto complete = [&] {
    AStream.InBody = false;
    if (echo) QueueMessage(AStream, AStream.Body);
    // Count gets BodyLength rather than Body's size, so the byte count holds even when Body was
    // not kept.
    Count(TQuicServerEvent::EKind::Message, AStream.Channel, AStream.Priority, 0,
          AStream.Body.data(), AStream.BodyLength);
    AStream.Body.clear();
  };
  if (!AStream.HaveHeader) {
    if (gather(9)) {
      AStream.HaveHeader = true;
      AStream.Channel = int64_t(Number(AStream.In, 0, 8));
      AStream.Priority = uint8_t(AStream.In[8]);
      AStream.In.clear();
      Record(Event(TQuicServerEvent::EKind::Opened, AStream.Channel, AStream.Priority));
    }
  }
  while (AStream.HaveHeader && at < ALength) {
    if (!AStream.InBody) {
      if (!gather(4)) break;
      AStream.BodyLength = AStream.BodyLeft = Number(AStream.In, 0, 4);
      AStream.In.clear();
      AStream.InBody = true;
      // A zero length completes a message at once, giving an empty Message event.
      if (AStream.BodyLeft == 0) {
        complete();
        continue;
      }
    }
    // Takes only what this call holds; the rest of the body comes in later calls.
    size_t take = size_t(std::min<uint64_t>(AStream.BodyLeft, ALength - at));
    if (keep) AStream.Body.append(reinterpret_cast<const char*>(AData) + at, take);
    at += take;
    AStream.BodyLeft -= take;
    if (AStream.BodyLeft == 0) complete();
  }
  if (AFin) {
    Record(Event(TQuicServerEvent::EKind::Fin, AStream.Channel, AStream.Priority));
    // FinWanted makes Write send the server's FIN after anything already queued. In Echo mode the
    // FIN therefore follows the echoed messages; in other modes it goes alone.
    AStream.FinWanted = true;
  }
}

// ngtcp2's crypto helpers run the handshake and packet protection. The lambdas update the server's
// own state through the user data (the TConn) and the stream user data (the TStream).
ngtcp2_callbacks TKVXQuicTestServer::TImpl::Callbacks() {
  ngtcp2_callbacks cb{};
  cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = [](uint8_t* ADest, size_t ALength, const ngtcp2_rand_ctx*) {
    gnutls_rnd(GNUTLS_RND_NONCE, ADest, ALength);
  };
  // Issues a random connection id and stateless reset token. The id is registered in ByCid so
  // packets sent to it reach this connection, and is remembered in Keys.
  cb.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* ACid, uint8_t* AToken, size_t ALength,
                                void* AUser) {
    auto* conn = static_cast<TConn*>(AUser);
    gnutls_rnd(GNUTLS_RND_RANDOM, ACid->data, ALength);
    ACid->datalen = ALength;
    gnutls_rnd(GNUTLS_RND_RANDOM, AToken, NGTCP2_STATELESS_RESET_TOKENLEN);
    conn->Keys.push_back(Key(ACid->data, ACid->datalen));
    conn->Server->ByCid[conn->Keys.back()] = conn;
    return 0;
  };
  cb.remove_connection_id = [](ngtcp2_conn*, const ngtcp2_cid* ACid, void* AUser) {
    auto* conn = static_cast<TConn*>(AUser);
    std::string key = Key(ACid->data, ACid->datalen);
    conn->Server->ByCid.erase(key);
    std::erase(conn->Keys, key);
    return 0;
  };
  cb.handshake_completed = [](ngtcp2_conn*, void* AUser) {
    auto* conn = static_cast<TConn*>(AUser);
    conn->Handshaken = true;
    conn->Server->Record(Event(TQuicServerEvent::EKind::Connected));
    return 0;
  };
  cb.stream_open = [](ngtcp2_conn* AConn, int64_t AId, void* AUser) {
    auto* conn = static_cast<TConn*>(AUser);
    auto stream = std::make_unique<TStream>();
    stream->Id = AId;
    stream->Uni = !ngtcp2_is_bidi_stream(AId);
    // Only the peer writes on a unidirectional stream it opened. Starting with FinSent true keeps
    // that stream out of Write's rotation.
    stream->FinSent = stream->Uni;
    ngtcp2_conn_set_stream_user_data(AConn, AId, stream.get());
    conn->Streams[AId] = std::move(stream);
    return 0;
  };
  cb.recv_stream_data = [](ngtcp2_conn* AConn, uint32_t AFlags, int64_t AId, uint64_t,
                           const uint8_t* AData, size_t ALength, void* AUser, void* AStreamUser) {
    auto* conn = static_cast<TConn*>(AUser);
    if (auto* stream = static_cast<TStream*>(AStreamUser)) {
      conn->Server->OnStreamData(*conn, *stream, AData, ALength,
                                 (AFlags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0);
    }
    // Credit is returned at once for every byte received, so the peer's flow-control windows stay
    // fully open.
    ngtcp2_conn_extend_max_stream_offset(AConn, AId, ALength);
    ngtcp2_conn_extend_max_offset(AConn, ALength);
    return 0;
  };
  cb.acked_stream_data_offset = [](ngtcp2_conn*, int64_t, uint64_t AOffset, uint64_t ALength, void*,
                                   void* AStreamUser) {
    auto* stream = static_cast<TStream*>(AStreamUser);
    if (!stream) return 0;
    // Frees each chunk whose end lies within the acknowledged range; a partly acknowledged chunk
    // stays whole. With OutBase 0, chunks of 9 and 13 bytes and an ack of offset 0, length 9, the
    // first chunk is popped and OutBase becomes 9.
    while (!stream->Out.empty() &&
           stream->OutBase + stream->Out.front().size() <= AOffset + ALength) {
      stream->OutBase += stream->Out.front().size();
      stream->Out.pop_front();
    }
    return 0;
  };
  cb.extend_max_stream_data = [](ngtcp2_conn*, int64_t, uint64_t, void*, void* AStreamUser) {
    if (auto* stream = static_cast<TStream*>(AStreamUser)) stream->Blocked = false;
    return 0;
  };
  cb.stream_close = [](ngtcp2_conn* AConn, uint32_t, int64_t AId, uint64_t, void* AUser, void*) {
    auto* conn = static_cast<TConn*>(AUser);
    // For a stream the peer opened, grants one more of the same kind, so the client can keep
    // opening streams as old ones finish.
    if (!ngtcp2_conn_is_local_stream(AConn, AId)) {
      if (ngtcp2_is_bidi_stream(AId)) {
        ngtcp2_conn_extend_max_streams_bidi(AConn, 1);
      } else {
        ngtcp2_conn_extend_max_streams_uni(AConn, 1);
      }
    }
    // Erasing destroys the TStream that ngtcp2 held as stream user data.
    conn->Streams.erase(AId);
    return 0;
  };
  cb.recv_datagram = [](ngtcp2_conn*, uint32_t, const uint8_t* AData, size_t ALength, void* AUser) {
    auto* conn = static_cast<TConn*>(AUser);
    // A datagram too short for its 17-byte header is ignored. In Echo mode a valid one goes back
    // whole, header included.
    if (ALength < 17) return 0;
    std::string bytes(reinterpret_cast<const char*>(AData), ALength);
    conn->Server->Count(TQuicServerEvent::EKind::Datagram, int64_t(Number(bytes, 0, 8)),
                        int(uint8_t(bytes[8])), Number(bytes, 9, 8), bytes.data() + 17,
                        bytes.size() - 17);
    if (conn->Server->Mode == EQuicServerMode::Echo) conn->Datagrams.push_back(std::move(bytes));
    return 0;
  };
  return cb;
}

}  // namespace kvx::test
