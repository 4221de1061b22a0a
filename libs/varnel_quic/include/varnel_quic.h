/*
 * varnel_quic: message channels over one QUIC connection (client side).
 *
 * Threads: every function may be called from any thread. A connection runs on the thread that
 * calls nc_process_loop (the loop thread); all callbacks of the connection come from inside it.
 * Other functions only queue work for the loop under a lock and wake it, so they may also be
 * called from inside a callback.
 *
 * Wire mapping (both sides speak it over ALPN "kvx-comm/1"; SNI is the host unless it is an IP
 * literal; all integers big-endian):
 *   reliable channel    one bidirectional stream. Its opener writes the channel id (8 bytes) and
 *                       the priority (1 byte, 0 normal, 1 high) once, then both directions carry
 *                       messages as a 4-byte length followed by that many bytes. Closing a
 *                       channel ends (FIN) our direction; a peer ending its direction closes the
 *                       channel too. Channel ids opened by nc_open_channel are even on the client
 *                       and odd on the server side, so automatic ids never collide.
 *   unreliable message  one DATAGRAM frame (RFC 9221): channel id (8), priority (1), the
 *                       channel's sequence number (8, from 0), then the bytes. A message too
 *                       large for one datagram goes alone on a unidirectional stream carrying the
 *                       same 17-byte header, then the bytes, then FIN.
 * High-priority data is written before normal data. A message is at most NC_MAX_MESSAGE_SIZE
 * bytes; a peer announcing a larger one gets the connection closed.
 *
 * Trust: the library judges no certificate itself. verify_cert decides; a missing verify_cert,
 * or one returning anything but 1, aborts the handshake with connection_fail "certificate".
 */
#ifndef VARNEL_QUIC_H
#define VARNEL_QUIC_H

#include <stddef.h>
#include <stdint.h>

#if defined(VARNEL_QUIC_BUILD)
#define NC_API __attribute__((visibility("default")))
#else
#define NC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define NC_ALPN "kvx-comm/1"
#define NC_MAX_MESSAGE_SIZE (16u * 1024u * 1024u)
/* Channel ids are 0 .. INT64_MAX. */
#define NC_MAX_CHANNEL_ID INT64_MAX

/* Results: 0 (or a channel id, or a handle) on success, one of these on failure. */
#define NC_OK 0
#define NC_E_INVALID_HANDLE (-1)   /* unknown or destroyed handle */
#define NC_E_INVALID_ARGUMENT (-2) /* null pointer, bad flag, negative id */
#define NC_E_STATE (-3)            /* not allowed now (not connected yet, connection over, ...) */
#define NC_E_CHANNEL_IN_USE (-4)   /* nc_open_channel_with_id: the id is open already */
#define NC_E_NO_CHANNEL (-5)       /* no open channel with this id */
#define NC_E_TOO_LARGE (-6)        /* message over NC_MAX_MESSAGE_SIZE */
#define NC_E_QUEUE_FULL (-7)       /* unreliable message dropped: the send queue is full */
#define NC_E_RESOLVE (-8)          /* host name did not resolve */
#define NC_E_SOCKET (-9)           /* socket could not be created */
#define NC_E_TLS (-10)             /* TLS or QUIC state could not be set up */
#define NC_E_RANGE (-11)           /* nc_peer_certificate: index past the chain */

/* Log levels given to the log callback. */
#define NC_LOG_TRACE 0
#define NC_LOG_DEBUG 1
#define NC_LOG_INFO 2
#define NC_LOG_WARNING 3
#define NC_LOG_ERROR 4
#define NC_LOG_QUICHE 5 /* lines of the QUIC engine itself */

/* Codes given to connection_fail beside its text. */
#define NC_FAIL_TIMEOUT 1     /* "timeout": no handshake within the handshake time-out */
#define NC_FAIL_CERTIFICATE 2 /* "certificate": verify_cert refused, or no certificate came */
#define NC_FAIL_REFUSED 3     /* "connection refused" (nothing listens) or "refused by peer ..." */
#define NC_FAIL_NETWORK 4     /* "network error: ..." */
#define NC_FAIL_PROTOCOL 5    /* "handshake failed: ..." */
#define NC_FAIL_CANCELLED 6   /* "cancelled": nc_disconnect before the connection stood */

/* A snapshot of one connection; counters since nc_connect. */
typedef struct nc_stats {
  uint64_t smoothed_rtt_us;
  uint64_t min_rtt_us;
  uint64_t cwnd_bytes;
  uint64_t bytes_in_flight;
  uint64_t udp_bytes_sent;
  uint64_t udp_bytes_received;
  uint64_t messages_sent;         /* taken up by the connection, both kinds */
  uint64_t messages_received;     /* delivered to on_message_received */
  uint64_t datagrams_dropped;     /* unreliable messages refused with NC_E_QUEUE_FULL */
  uint64_t datagrams_lost;        /* DATAGRAM frames declared lost by the QUIC engine */
  uint64_t reliable_queued_bytes; /* reliable bytes not yet acknowledged by the peer */
} nc_stats;

/*
 * Callbacks, all with the user pointer given to nc_connect first. Any may be NULL except that a
 * NULL verify_cert refuses every server.
 */
typedef struct nc_callback {
  /* The server's own certificate (DER). error is 0: the library makes no judgement of its own.
   * nc_peer_certificate gives the rest of the chain meanwhile. Return 1 to accept. */
  int32_t (*verify_cert)(void* user, const uint8_t* der, size_t der_len, int32_t error);
  /* The handshake is done; channels can carry data. */
  void (*connected)(void* user);
  /* A connection that stood is over (either side closed it, or it timed out). Last callback. */
  void (*disconnected)(void* user);
  /* The connection never stood: code is an NC_FAIL_ value, message the text. Last callback. */
  void (*connection_fail)(void* user, int32_t code, const char* message);
  /* One whole message. cid is the connection's own id, message_number counts messages of the
   * connection from 0, message_seqnum counts them per channel from 0 (unreliable: the sender's
   * count, so gaps are losses). The bytes live until the callback returns. */
  void (*on_message_received)(void* user, const uint8_t* cid, size_t cid_len,
                              const uint8_t* message, size_t length, uint64_t message_number,
                              int64_t channel_id, uint64_t message_seqnum);
  /* The peer opened a reliable channel; its messages follow through on_message_received and
   * nc_channel_send may answer on it. */
  void (*message_on_channel_implicitly_opened)(void* user, int64_t channel_id, int32_t reliable,
                                               int32_t priority);
  /* Runs on the loop thread after nc_wakeup (several wake-ups may give one call). */
  void (*on_wakeup)(void* user);
  /* Once a second while connected. */
  void (*stats)(void* user, const nc_stats* stats);
} nc_callback;

typedef void (*nc_log_callback)(int32_t level, const char* message);

/* Sets the process-wide log callback (NULL: no logging). user is reserved: pass NULL. */
NC_API int32_t networkclient_init(nc_log_callback log, void* user);

/* A new client for one connection: a handle > 0, or a negative NC_E_ value. */
NC_API int32_t create_network_client(void);

/* Releases the handle at once: later calls with it fail with NC_E_INVALID_HANDLE. A running loop
 * closes the connection and returns without further callbacks; once this returns (outside a
 * callback) no callback of the handle runs any more. The memory goes when the loop is out too. */
NC_API int32_t destroy_network_client(int32_t handle);

/* Time-outs in milliseconds before nc_connect; 0 keeps a value's default (handshake 10000,
 * idle 30000, keep-alive 10000). */
NC_API int32_t nc_set_timeouts(int32_t handle, uint32_t handshake_ms, uint32_t idle_ms,
                               uint32_t keep_alive_ms);

/* Resolves host (UTF-8) and port (decimal text), copies *callbacks and prepares the connection.
 * 0: nc_process_loop will run it. Each handle connects once. */
NC_API int32_t nc_connect(int32_t handle, const char* host, const char* port,
                          const nc_callback* callbacks, void* user);

/* Runs the connection until it is over; returns 0 then, or a negative NC_E_ value at once when
 * there is nothing to run (no nc_connect, a loop already running or finished). */
NC_API int32_t nc_process_loop(int32_t handle);

/* Asks the loop to close the connection (disconnected follows, or connection_fail "cancelled"
 * before it stood). */
NC_API int32_t nc_disconnect(int32_t handle);

/* Opens a channel (reliable and priority 0 or 1) under an id of the client's half: the id, or a
 * negative NC_E_ value. Allowed from nc_connect on; reliable channels reach the wire once the
 * connection stands. */
NC_API int64_t nc_open_channel(int32_t handle, int32_t reliable, int32_t priority);

/* The same with a chosen id (0 .. INT64_MAX): the id, or NC_E_CHANNEL_IN_USE while a channel of
 * that id is open on either side. */
NC_API int64_t nc_open_channel_with_id(int32_t handle, int32_t reliable, int32_t priority,
                                       int64_t channel_id);

/* Sends length bytes as one message. Reliable messages wait while too much is queued (never on
 * the loop thread); unreliable ones are dropped then (NC_E_QUEUE_FULL, counted). */
NC_API int32_t nc_channel_send(int32_t handle, int64_t channel_id, const void* data, size_t length);

/* Closes a channel after its queued messages; its id is free again at once. */
NC_API int32_t nc_close_channel(int32_t handle, int64_t channel_id);

/* Inside verify_cert only: certificate index of the chain as the server sent it (0 is the
 * server's own). *der stays valid until verify_cert returns. */
NC_API int32_t nc_peer_certificate(int32_t handle, uint32_t index, const uint8_t** der,
                                   size_t* der_len);

/* Makes the loop call on_wakeup soon. */
NC_API int32_t nc_wakeup(int32_t handle);

/* A snapshot of the connection's figures (taken by the loop after each round). */
NC_API int32_t nc_get_stats(int32_t handle, nc_stats* stats);

#ifdef __cplusplus
}
#endif

#endif /* VARNEL_QUIC_H */
