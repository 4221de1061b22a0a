#!/usr/bin/python3
"""The TCP-frame adapter of the fake meeting server, and its entry point for the TCP layer's tests.

Frames, both directions: 1 byte type ("H" hello, "D" data, "B" bye); 4 bytes: for "H" and "D" the
payload size, int32 little-endian, for "B" the text "BYE!"; then the payload ("H" and "D" only).
The client's first frame must be the hello, whose payload is the connection query (UTF-8). Each
"D" payload is a packet for the meeting core; each packet of the core goes out in a "D" frame.

Runs the server's main with "--adapter tcp" available, plus one option of its own:
  --then bye | negative | oversized | close | stall
after the core's first packet: send a bye, a data header with size -1, a data header with size
16 MiB + 1, close the connection without a bye, or read nothing more (a peer that stopped
reading: the client's writes block once the windows are full; "tcp_stalled" is emitted).

Events (JSON lines, as the server's): "tcp_hello" (query, header hex), "tcp_data" (header hex,
payload hex up to 256 bytes, length), "tcp_bye" (frame hex), "tcp_frame" (another type),
"tcp_closed" (whether a bye came first), and "tcp_error" for a frame that breaks the layout (the
core's own "error" events concern the packets inside the frames).
"""
import argparse
import socket
import struct
import sys
import threading

import fake_meeting_server as server

MAX_SIZE = 16 * 1024 * 1024
THEN = None


def read_frame(conn):
    """(type, header, payload), or None at the end of the stream."""
    header = server.read_exact(conn, 5)
    if header is None:
        return None
    kind = header[:1]
    if kind not in (b"H", b"D"):
        return kind, header, b""
    size, = struct.unpack("<i", header[1:])
    if size < 0 or size > MAX_SIZE:
        raise ValueError("frame %r of size %d" % (kind, size))
    payload = server.read_exact(conn, size) if size else b""
    if payload is None:
        raise ValueError("connection ended inside a frame of %d bytes" % size)
    return kind, header, payload


def data_frame(payload):
    return b"D" + struct.pack("<i", len(payload)) + payload


def serve_tcp_frames(conn, make_core):
    core = make_core()
    bye = False
    with conn:
        try:
            first = read_frame(conn)
            if first is None or first[0] != b"H":
                server.emit("tcp_error", reason="the first frame is not a hello")
                return
            server.emit("tcp_hello", query=first[2].decode("utf-8"), header=first[1].hex())
            conn.sendall(b"".join(data_frame(p) for p in core.open()))
            if THEN == "bye":
                conn.sendall(b"BBYE!")
            elif THEN == "negative":
                conn.sendall(b"D" + struct.pack("<i", -1))
            elif THEN == "oversized":
                conn.sendall(b"D" + struct.pack("<i", MAX_SIZE + 1))
            elif THEN == "close":
                conn.shutdown(socket.SHUT_RDWR)
                return
            elif THEN == "stall":
                server.emit("tcp_stalled")
                threading.Event().wait()
            while True:
                frame = read_frame(conn)
                if frame is None:
                    break
                kind, header, payload = frame
                if kind == b"B":
                    bye = True
                    server.emit("tcp_bye", frame=header.hex())
                elif kind == b"D":
                    server.emit("tcp_data", header=header.hex(), payload=payload[:256].hex(),
                                length=len(payload))
                    out = core.receive(payload)
                    conn.sendall(b"".join(data_frame(p) for p in out))
                else:
                    server.emit("tcp_frame", type=kind.hex())
        except ValueError as e:
            server.emit("tcp_error", reason=str(e))
        except OSError:
            pass
        finally:
            server.emit("tcp_closed", bye=bye)


def main():
    global THEN
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--then", choices=["bye", "negative", "oversized", "close", "stall"])
    args, rest = ap.parse_known_args()
    THEN = args.then
    server.ADAPTERS["tcp"] = serve_tcp_frames
    sys.argv = [sys.argv[0]] + rest
    return server.main()


if __name__ == "__main__":
    sys.exit(main())
