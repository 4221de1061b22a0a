#!/usr/bin/python3
"""An HTTP/1.x proxy on 127.0.0.1 for tests, written from RFC 9110 and RFC 9112.

Forwards absolute-form requests ("GET http://host:port/path HTTP/1.0") to the origin and relays
the answer (the connection to the client then closes), and tunnels CONNECT requests
("CONNECT host:port HTTP/1.1", answered "200 Connection established", then bytes both ways).
Targets may only be 127.0.0.1 or a name given with --map NAME=127.0.0.1.

Prints "PORT proxy <n>" and "READY", then one "REQ {json}" per request it receives (connection
number, method, target, version, headers). Its own answers carry "Server: kvx-test-proxy".

With --auth, requests need Proxy-Authorization, checked here from the wire formats, and each
check prints "AUTH {json}" (connection, scheme, result "challenge", "ok" or "bad", details):
  basic   RFC 7617 against --user and --password
  digest  RFC 7616 with MD5 and qop "auth" (hashlib), a fresh nonce per challenge
  ntlm    MS-NLMP NTLMv2: NEGOTIATE answered with a CHALLENGE (server challenge
          0123456789abcdef, AV pairs NbDomainName "Domain", NbComputerName "Server"), the
          AUTHENTICATE checked from --nt-hash (hex) on the NEGOTIATE's connection
Runs until its standard input closes.
"""
import argparse
import base64
import hashlib
import hmac
import json
import os
import socket
import struct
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

    def authorize(self, conn, method, target, headers, number):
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
                if not self.authorize(conn, method, target, headers, number):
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


def parse_params(text):
    """RFC 7235 auth-params: name=token or name="quoted string" with backslash escapes."""
    params, i, n = {}, 0, len(text)
    while i < n:
        while i < n and text[i] in " \t,":
            i += 1
        start = i
        while i < n and text[i] not in "=, \t":
            i += 1
        name = text[start:i].lower()
        if i >= n or text[i] != "=":
            while i < n and text[i] != ",":
                i += 1
            continue
        i += 1
        if i < n and text[i] == '"':
            i += 1
            value = ""
            while i < n and text[i] != '"':
                if text[i] == "\\" and i + 1 < n:
                    i += 1
                value += text[i]
                i += 1
            i += 1
        else:
            start = i
            while i < n and text[i] not in ", \t":
                i += 1
            value = text[start:i]
        params[name] = value
    return params


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


SERVER_CHALLENGE = bytes.fromhex("0123456789abcdef")


def av_pair(av_id, value):
    return struct.pack("<HH", av_id, len(value)) + value


def challenge_message():
    target_name = "Domain".encode("utf-16-le")
    info = (av_pair(2, "Domain".encode("utf-16-le")) + av_pair(1, "Server".encode("utf-16-le")) +
            av_pair(0, b""))
    flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00080000 | 0x00800000 | 0x20000000
    offset = 56
    return (b"NTLMSSP\0" + struct.pack("<I", 2) +
            struct.pack("<HHI", len(target_name), len(target_name), offset) +
            struct.pack("<I", flags) + SERVER_CHALLENGE + b"\0" * 8 +
            struct.pack("<HHI", len(info), len(info), offset + len(target_name)) +
            b"\0" * 8 + target_name + info)


class AuthProxy(Proxy):
    def __init__(self, mapping, scheme, user, password, nt_hash):
        super().__init__(mapping)
        self.scheme, self.user, self.password = scheme, user, password
        self.nt_hash = bytes.fromhex(nt_hash) if nt_hash else b""
        self.nonces = set()
        self.negotiated = {}  # connection number -> True once a CHALLENGE went out on it

    def report(self, number, result, **details):
        emit("AUTH " + json.dumps(dict(conn=number, scheme=self.scheme, result=result, **details)))

    def challenge(self, conn, number, value, result="challenge", **details):
        self.report(number, result, **details)
        self.answer(conn.sock, 407, "Proxy Authentication Required",
                    [("Proxy-Authenticate", value)], b"authentication required")

    def authorize(self, conn, method, target, headers, number):
        given = field(headers, "Proxy-Authorization") or ""
        scheme, _, credentials = given.partition(" ")
        if self.scheme == "basic":
            if scheme.lower() != "basic":
                self.challenge(conn, number, 'Basic realm="kvx-test"')
                return False
            decoded = base64.b64decode(credentials).decode("utf-8")
            if decoded == self.user + ":" + self.password:
                self.report(number, "ok", user=decoded.partition(":")[0])
                return True
            self.challenge(conn, number, 'Basic realm="kvx-test"', "bad")
            return False
        if self.scheme == "digest":
            if scheme.lower() == "digest":
                p = parse_params(credentials)
                ha1 = md5("%s:%s:%s" % (p.get("username"), p.get("realm"), self.password))
                ha2 = md5("%s:%s" % (method, p.get("uri")))
                expected = md5("%s:%s:%s:%s:%s:%s" % (ha1, p.get("nonce"), p.get("nc"),
                                                      p.get("cnonce"), p.get("qop"), ha2))
                ok = (p.get("username") == self.user and p.get("nonce") in self.nonces and
                      p.get("uri") == target and p.get("response") == expected and
                      p.get("opaque") == 'op"aque')
                details = dict(nc=p.get("nc"), cnonce=p.get("cnonce"), uri=p.get("uri"))
                if ok:
                    self.report(number, "ok", **details)
                    return True
                result = "bad"
            else:
                result, details = "challenge", {}
            nonce = base64.b64encode(os.urandom(18)).decode("ascii")
            self.nonces.add(nonce)
            self.challenge(conn, number, 'Digest realm="kvx-test", nonce="%s", qop="auth", '
                           'algorithm=MD5, opaque="op\\"aque"' % nonce, result, **details)
            return False
        # NTLM
        if scheme.upper() != "NTLM" or not credentials:
            self.challenge(conn, number, "NTLM")
            return False
        message = base64.b64decode(credentials)
        kind = u32(message, 8) if message[:8] == b"NTLMSSP\0" else 0
        if kind == 1:
            self.negotiated[number] = True
            self.challenge(conn, number, "NTLM " + base64.b64encode(challenge_message()).decode(),
                           "negotiate")
            return False
        if kind == 3:
            def part(offset):
                return message[u32(message, offset + 4):u32(message, offset + 4) + u16(message, offset)]
            nt = part(20)
            domain, user = part(28).decode("utf-16-le"), part(36).decode("utf-16-le")
            ntowf = hmac.new(self.nt_hash, (user.upper() + domain).encode("utf-16-le"),
                             "md5").digest()
            proof = hmac.new(ntowf, SERVER_CHALLENGE + nt[16:], "md5").digest()
            same = self.negotiated.pop(number, False)
            if same and proof == nt[:16]:
                self.report(number, "ok", user=user, domain=domain)
                return True
            self.challenge(conn, number, "NTLM", "bad", user=user, domain=domain,
                           same_connection=same)
            return False
        self.challenge(conn, number, "NTLM", "bad")
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--map", action="append", default=[])
    parser.add_argument("--auth", choices=["basic", "digest", "ntlm"])
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--nt-hash", default="")
    args = parser.parse_args()
    mapping = dict(m.split("=", 1) for m in args.map)
    proxy = AuthProxy(mapping, args.auth, args.user, args.password, args.nt_hash) if args.auth \
        else Proxy(mapping)
    emit("PORT proxy %d" % serve(proxy.handle))
    emit("READY")
    sys.stdin.read()


if __name__ == "__main__":
    main()
