#!/usr/bin/python3
"""The meeting server's REST API on 127.0.0.1 for tests, written from the API's contract (routes,
members, the error body) and from HTTP itself (RFC 9112 framing, RFC 3986 percent-decoding), not
from the client's encoders.

Usage: rest_server.py [--tls CHAIN KEY]. Without arguments plain HTTP; with --tls, HTTPS with
the PEM chain and key given. Binds a free port, prints "PORT <n>". The API lives under
"/duva/services/json"; anything else, and any request that matches no route, is answered 404
with {"exception":{"code":404,"message":...}} (the API's error body).

Every request is printed as one line "REQ {json}" with:
  verb        the method as received
  target      the request target, raw (nothing decoded)
  version     "HTTP/1.0" or "HTTP/1.1"
  route       the route's path template, or null; operation: its operation name, or null
  segments    the path's segments after the API prefix, each percent-decoded (UTF-8)
  params      the route's placeholders, name to decoded segment
  query       [[name, value], ...] in order, percent-decoded ("+" stays "+"); query_raw: as sent
  headers     [[name, value], ...] in arrival order, repeats kept
  body        the body as text (bytes that are not UTF-8 replaced); json: the body parsed, or null
  body_on_bodiless  true when a GET, HEAD, DELETE, OPTIONS or TRACE came with body bytes or with
                    Content-Length or Transfer-Encoding

Routes: ROUTES below, one (verb, template, operation[, fixture]) row each. The template is the
path under the API prefix; "{name}" matches exactly one raw segment (so an encoded "/" stays in
its segment), other segments must equal the decoded segment. Verb "*" takes any verb. To add a
route, add a row; its unscripted answer is 200 with rest_fixtures/<fixture>.json (the fixture
defaults to the operation's name), or 200 "{}" when that file does not exist. Fixtures hold the
body exactly as the server sends it.

Answers are scripted on standard input, one line each, acknowledged with "OK"; each script
answers the next request that matches a route, in order:
  SCRIPT {"status": 201, "reason": "Made", "json": {...}}      status, reason phrase, JSON body
  SCRIPT {"body": "text", "content_type": "text/plain"}        a body as it stands
  SCRIPT {"body": "x", "repeat": 1000}                          the body repeated (large answers)
  SCRIPT {"fixture": "userToken"}                               rest_fixtures/userToken.json
  SCRIPT {"headers": [["Location", "https://..."]]}             extra response header fields (or
                                                                 an object, name to value)
  SCRIPT {"gzip": true} / {"deflate": true}                     the body encoded, Content-Encoding
  SCRIPT {"delay_ms": 2000}                                      wait before answering
  SCRIPT {"close": true}                                         close without an answer
  SCRIPT {"truncate": 10}                                        announce the whole body, send 10
                                                                 bytes of it, close
  CLEAR                                                          drop the scripts not yet used
Keys combine (status, body and headers with gzip and delay_ms, for example). Runs until its
standard input closes.
"""
import argparse
import asyncio
import gzip
import json
import logging
import os
import ssl
import sys
import zlib
from urllib.parse import unquote_to_bytes

from aiohttp import web

API = "/duva/services/json"
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rest_fixtures")
BODILESS = {"GET", "HEAD", "DELETE", "OPTIONS", "TRACE"}

# (verb, template under API, operation[, fixture]). Later services add their endpoints here.
ROUTES = [
    # Engine tests: any verb, a path with and without placeholders.
    ("*", "/probe", "probe"),
    ("*", "/probe/{name}", "probe"),
    ("*", "/probe/{name}/items/{item}", "probe"),
    # Sign-in: every login answers the user-token record.
    ("POST", "/login/password", "loginWithPassword", "userToken"),
]

scripts = []


def decode(raw):
    """RFC 3986 percent-decoding of one component, then UTF-8."""
    return unquote_to_bytes(raw).decode("utf-8", "replace")


def split_target(target):
    path, _, query = target.partition("?")
    return path, query


def match(verb, segments):
    for row in ROUTES:
        r_verb, template, operation = row[0], row[1], row[2]
        if r_verb != "*" and r_verb != verb:
            continue
        parts = template.strip("/").split("/")
        if len(parts) != len(segments):
            continue
        params = {}
        for part, raw in zip(parts, segments):
            if part.startswith("{") and part.endswith("}"):
                params[part[1:-1]] = decode(raw)
            elif part != decode(raw):
                break
        else:
            return row, params
    return None, {}


def fixture(name):
    path = os.path.join(FIXTURES, name + ".json")
    if not os.path.exists(path):
        return b"{}"
    with open(path, "rb") as f:
        return f.read()


def error_body(code, message):
    return json.dumps({"exception": {"code": code, "message": message}}).encode()


async def respond(request, script, default_fixture):
    if "delay_ms" in script:
        await asyncio.sleep(script["delay_ms"] / 1000)
    if script.get("close"):
        request.transport.close()
        raise ConnectionResetError("closed on purpose")
    content_type = script.get("content_type", "application/json")
    if "json" in script:
        body = json.dumps(script["json"]).encode()
    elif "body" in script:
        body = script["body"].encode()
    else:
        body = fixture(script.get("fixture", default_fixture))
    body *= script.get("repeat", 1)
    extra = script.get("headers", [])
    headers = list(extra.items()) if isinstance(extra, dict) else [(k, v) for k, v in extra]
    if script.get("gzip"):
        body = gzip.compress(body)
        headers.append(("Content-Encoding", "gzip"))
    elif script.get("deflate"):
        body = zlib.compress(body)
        headers.append(("Content-Encoding", "deflate"))
    if body and content_type:
        headers.append(("Content-Type", content_type))
    response = web.StreamResponse(status=script.get("status", 200), reason=script.get("reason"))
    for k, v in headers:
        response.headers.add(k, v)
    response.content_length = len(body)
    await response.prepare(request)
    if "truncate" in script:
        await response.write(body[:script["truncate"]])
        await asyncio.sleep(0.05)  # let the bytes leave before the close
        request.transport.close()
        raise ConnectionResetError("truncated on purpose")
    if request.method != "HEAD" and body:
        await response.write(body)
    await response.write_eof()
    return response


async def handle(request):
    body = await request.read()
    target = request.raw_path
    raw_path, raw_query = split_target(target)
    verb = request.method
    segments = []
    row, params = None, {}
    if raw_path == API or raw_path.startswith(API + "/"):
        rest = raw_path[len(API):].strip("/")
        segments = rest.split("/") if rest else []
        row, params = match(verb, segments)
    query = []
    for item in raw_query.split("&") if raw_query else []:
        name, _, value = item.partition("=")
        query.append([decode(name), decode(value)])
    headers = [[k.decode("latin-1"), v.decode("latin-1")] for k, v in request.raw_headers]
    framed = any(k.lower() in ("content-length", "transfer-encoding") for k, _ in headers)
    try:
        parsed = json.loads(body) if body else None
    except ValueError:
        parsed = None
    record = {
        "verb": verb, "target": target,
        "version": "HTTP/%d.%d" % (request.version.major, request.version.minor),
        "route": row[1] if row else None, "operation": row[2] if row else None,
        "segments": [decode(s) for s in segments], "params": params,
        "query": query, "query_raw": raw_query, "headers": headers,
        "body": body.decode("utf-8", "replace"), "json": parsed,
        "body_on_bodiless": verb in BODILESS and (bool(body) or framed),
    }
    print("REQ " + json.dumps(record), flush=True)
    if row is None:
        message = "No route for %s %s" % (verb, decode(raw_path))
        return web.Response(status=404, body=error_body(404, message),
                            content_type="application/json")
    script = scripts.pop(0) if scripts else {}
    return await respond(request, script, row[3] if len(row) > 3 else row[2])


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", nargs=2, metavar=("CHAIN", "KEY"))
    args = parser.parse_args()
    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
    # Connections closed on purpose, and clients that give up on TLS, are no error of the peer.
    logging.getLogger("aiohttp.server").setLevel(logging.CRITICAL)
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    app = web.Application(client_max_size=64 * 1024 * 1024)
    app.router.add_route("*", "/{tail:.*}", handle)
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0, ssl_context=context)
    await site.start()
    print("PORT %d" % site._server.sockets[0].getsockname()[1], flush=True)

    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            break
        line = line.decode().strip()
        if line.startswith("SCRIPT "):
            scripts.append(json.loads(line[7:]))
            print("OK", flush=True)
        elif line == "CLEAR":
            scripts.clear()
            print("OK", flush=True)
    await runner.cleanup()


if __name__ == "__main__":
    asyncio.run(main())
