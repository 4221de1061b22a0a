#!/usr/bin/python3
"""An HTTP/1.x proxy on 127.0.0.1 for tests, written from RFC 9110 and RFC 9112.

Forwards absolute-form requests ("GET http://host:port/path HTTP/1.0") to the origin and relays
the answer (the connection to the client then closes), and tunnels CONNECT requests
("CONNECT host:port HTTP/1.1", answered "200 Connection established", then bytes both ways).
Targets may only be 127.0.0.1 or a name given with --map NAME=127.0.0.1.

Prints "PORT proxy <n>" and "READY", then one "REQ {json}" per request it receives (connection
number, method, target, version, headers). Its own answers carry "Server: kvx-test-proxy".
Runs until its standard input closes.
"""
import argparse
import json
import socket
import sys
import threading

from http_wire import Conn, emit, field, serve

SERVER = "kvx-test-proxy"


class Proxy:
    def __init__(self, mapping):
        self.mapping = mapping

    def address(self, host):
        host = host.strip("[]")
        if host == "127.0.0.1":
            return host
        if host in self.mapping:
            return self.mapping[host]
        raise ValueError("target not allowed")

    def answer(self, sock, code, reason, extra=(), body=b""):
        head = "HTTP/1.1 %d %s\r\nServer: %s\r\n" % (code, reason, SERVER)
        for k, v in extra:
            head += "%s: %s\r\n" % (k, v)
        head += "Content-Length: %d\r\n\r\n" % len(body)
        sock.sendall(head.encode("latin-1") + body)

    def authorize(self, conn, method, headers, number):
        """True when the request may pass; subclasses ask for credentials."""
        return True

    def handle(self, sock, number):
        conn = Conn(sock)
        try:
            while True:
                line, headers = conn.read_head()
                method, target, version = line.split(" ", 2)
                emit("REQ " + json.dumps({"conn": number, "method": method, "target": target,
                                          "version": version, "headers": headers}))
                length = int(field(headers, "Content-Length") or "0")
                body = conn.read_exact(length) if length else b""
                if not self.authorize(conn, method, headers, number):
                    continue
                if method == "CONNECT":
                    host, _, port = target.rpartition(":")
                    upstream = socket.create_connection((self.address(host), int(port)))
                    sock.sendall(("HTTP/1.1 200 Connection established\r\nServer: %s\r\n\r\n"
                                  % SERVER).encode("latin-1"))
                    self.relay(sock, upstream, conn.buf)
                    return
                self.forward(sock, method, target, version, headers, body)
                return
        except (EOFError, ConnectionError, ValueError, OSError):
            pass
        finally:
            try:
                sock.close()
            except OSError:
                pass

    def forward(self, sock, method, target, version, headers, body):
        if not target.startswith("http://"):
            self.answer(sock, 400, "Bad Request")
            return
        rest = target[len("http://"):]
        authority, _, path = rest.partition("/")
        host, _, port = authority.rpartition(":") if ":" in authority else (authority, "", "80")
        upstream = socket.create_connection((self.address(host), int(port or "80")))
        head = "%s /%s %s\r\n" % (method, path, version)
        for k, v in headers:
            if k.lower().startswith("proxy-") or k.lower() == "connection":
                continue
            head += "%s: %s\r\n" % (k, v)
        head += "Connection: close\r\n\r\n"
        upstream.sendall(head.encode("latin-1") + body)
        answer = b""
        while True:
            data = upstream.recv(65536)
            if not data:
                break
            answer += data
        upstream.close()
        # The client connection closes after the answer: say so in the relayed head.
        split = answer.find(b"\r\n\r\n")
        if split >= 0:
            lines = [l for l in answer[:split].split(b"\r\n")
                     if not l.lower().startswith(b"connection:")]
            answer = b"\r\n".join(lines) + b"\r\nConnection: close\r\n\r\n" + answer[split + 4:]
        sock.sendall(answer)

    def relay(self, client, upstream, pending):
        if pending:
            upstream.sendall(pending)

        def pump(src, dst):
            try:
                while True:
                    data = src.recv(65536)
                    if not data:
                        break
                    dst.sendall(data)
            except OSError:
                pass
            finally:
                try:
                    dst.shutdown(socket.SHUT_WR)
                except OSError:
                    pass

        t = threading.Thread(target=pump, args=(upstream, client), daemon=True)
        t.start()
        pump(client, upstream)
        t.join()
        upstream.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--map", action="append", default=[])
    args = parser.parse_args()
    mapping = dict(m.split("=", 1) for m in args.map)
    proxy = Proxy(mapping)
    emit("PORT proxy %d" % serve(proxy.handle))
    emit("READY")
    sys.stdin.read()


if __name__ == "__main__":
    main()
