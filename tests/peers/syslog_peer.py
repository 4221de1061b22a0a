#!/usr/bin/python3
"""A syslog server on 127.0.0.1 for tests: UDP datagrams, TCP or TLS streams framed by LF.

Each message is parsed by the RFC 5424 grammar (PRI VERSION SP TIMESTAMP SP HOSTNAME SP APP-NAME
SP PROCID SP MSGID SP STRUCTURED-DATA [SP MSG]) and printed as one JSON line "MSG {...}".
Prints "PORT <n>" once listening, "HANDSHAKE-FAILED <reason>" when a TLS client gives up.
Runs until its standard input closes.
"""
import argparse
import json
import re
import socket
import ssl
import sys
import threading

HEADER = re.compile(
    rb"^<(?P<pri>\d{1,3})>(?P<version>[1-9]\d{0,2}) (?P<timestamp>\S+) (?P<hostname>\S+) "
    rb"(?P<appname>\S+) (?P<procid>\S+) (?P<msgid>\S+) (?P<sd>-|(?:\[[^\]]*\])+)(?: (?P<msg>.*))?$",
    re.S)

out_lock = threading.Lock()


def emit(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def report(raw):
    m = HEADER.match(raw)
    if not m:
        emit("BAD " + json.dumps(raw.decode("utf-8", "replace")))
        return
    fields = {k: (v.decode("utf-8") if v is not None else None) for k, v in m.groupdict().items()}
    pri = int(fields["pri"])
    fields["facility"], fields["severity"] = pri // 8, pri % 8
    fields["raw"] = raw.decode("utf-8")
    emit("MSG " + json.dumps(fields))


def serve_stream(conn):
    buf = b""
    with conn:
        while True:
            try:
                data = conn.recv(65536)
            except (OSError, ssl.SSLError):
                break
            if not data:
                break
            buf += data
            while b"\n" in buf:
                frame, buf = buf.split(b"\n", 1)
                report(frame)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--proto", choices=["udp", "tcp", "tls"], required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    a = ap.parse_args()

    if a.proto == "udp":
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", a.port))

        def loop():
            while True:
                data, _ = s.recvfrom(65536)
                report(data)
    else:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", a.port))
        s.listen(8)
        ctx = None
        if a.proto == "tls":
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(a.cert, a.key)

        def loop():
            while True:
                conn, _ = s.accept()
                if ctx:
                    try:
                        conn = ctx.wrap_socket(conn, server_side=True)
                    except (ssl.SSLError, OSError) as e:
                        emit("HANDSHAKE-FAILED " + str(e).replace("\n", " "))
                        conn.close()
                        continue
                    emit("HANDSHAKE-OK")
                threading.Thread(target=serve_stream, args=(conn,), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    emit("PORT %d" % s.getsockname()[1])
    sys.stdin.read()


if __name__ == "__main__":
    main()
