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

Routes: ROUTES below, one (verb, template, operation[, fixture[, rules]]) row each. The template
is the path under the API prefix; "{name}" matches exactly one raw segment (so an encoded "/"
stays in its segment), other segments must equal the decoded segment. Verb "*" takes any verb. To
add a route, add a row; its unscripted answer is 200 with rest_fixtures/<fixture>.json (the
fixture defaults to the operation's name), or 200 "{}" when that file does not exist. Fixtures
hold the body exactly as the server sends it. A row's rules (see ROUTES) refuse what the server
refuses (401 without a bearer token, 415 for another content type, 400 for a body without the
members it needs, each with the error body) before any script is used.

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

# The device description every login sends; metadata is optional.
DEVICE = {"installUid": "text", "type": "text", "protocolVersion": "text", "metadata": "?texts"}
PASSWORD_LOGIN = {"username": "text", "password": "text", "captcha": "text", "challenge": "text",
                  "deviceInfo": "device"}
OTP_LOGIN = {"login": "text", "otp": "text", "captcha": "text", "challenge": "text",
             "deviceInfo": "device"}
REMEMBER_ME_LOGIN = {"rememberMeToken": "text", "deviceInfo": "device"}
CODE_LOGIN = {"code": "text", "deviceInfo": "device"}
REFRESH = {"refreshToken": "text"}

# (verb, template under API, operation[, fixture[, rules]]). Later services add their endpoints
# here. rules: "body", the members a JSON object body must have, name to type ("text", "object",
# "texts" (an object of texts), "device"; "?" first: optional), checked as the server checks them
# before anything is scripted (415 for another content type, 400 for another body); "bearer", the
# call needs "Authorization: Bearer <token>" (401 otherwise); "status", the unscripted answer's
# status (204: no body).
ROUTES = [
    # Engine tests: any verb, a path with and without placeholders, a token-typed answer.
    ("POST", "/probe/token", "probeToken", "userToken"),
    ("*", "/probe", "probe"),
    ("*", "/probe/{name}", "probe"),
    ("*", "/probe/{name}/items/{item}", "probe"),
    # Sign-in: every login answers the user-token record.
    ("POST", "/login/otp/send-request", "generateOtp", None,
     {"body": {"login": "text"}, "status": 204}),
    ("GET", "/outlook/login/tokens", "getOutlookTokens", "userToken", {"bearer": True}),
    ("POST", "/v1/login/apikey", "loginWithApiKey", "userToken", {"body": {}}),
    ("POST", "/login/sso", "loginWithAuthorizationCode", "userToken", {"body": CODE_LOGIN}),
    ("POST", "/v1/login/authorization-code", "loginWithAuthorizationCode_1", "userToken",
     {"body": CODE_LOGIN}),
    ("POST", "/login/otp", "loginWithOtp", "userToken", {"body": OTP_LOGIN}),
    ("POST", "/login/password", "loginWithPassword", "userToken", {"body": PASSWORD_LOGIN}),
    ("POST", "/v1/login/password", "loginWithPassword_1", "userToken", {"body": PASSWORD_LOGIN}),
    ("POST", "/login/remember-me-token", "loginWithRememberMeToken", "userToken",
     {"body": REMEMBER_ME_LOGIN}),
    ("POST", "/v1/login/remember-me-token", "loginWithRememberMeToken_1", "userToken",
     {"body": REMEMBER_ME_LOGIN}),
    ("POST", "/login/refresh-token", "refreshToken", "userToken", {"body": REFRESH}),
    ("POST", "/v1/login/refresh", "refreshToken_1", "userToken", {"body": REFRESH}),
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


def error_response(code, message, headers=None):
    return web.Response(status=code, body=error_body(code, message), headers=headers,
                        content_type="application/json")


def member_problem(value, kind, where):
    """Why value is not of kind (see ROUTES), or None."""
    if kind == "text" and not isinstance(value, str):
        return "%s must be a string" % where
    if kind == "object" and not isinstance(value, dict):
        return "%s must be an object" % where
    if kind == "texts":
        if not isinstance(value, dict) or not all(isinstance(v, str) for v in value.values()):
            return "%s must be an object of strings" % where
    if kind == "device":
        if not isinstance(value, dict):
            return "%s must be an object" % where
        return object_problem(value, DEVICE, where + ".")
    return None


def object_problem(obj, schema, prefix=""):
    for name, kind in schema.items():
        optional = kind.startswith("?")
        kind = kind.lstrip("?")
        if name not in obj:
            if optional:
                continue
            return "missing member %s%s" % (prefix, name)
        problem = member_problem(obj[name], kind, prefix + name)
        if problem:
            return problem
    return None


def refusal(rules, headers, body, parsed):
    """The answer a server gives before the operation runs, or None."""
    if rules.get("bearer"):
        values = [v for k, v in headers if k.lower() == "authorization"]
        token = values[0][len("Bearer "):].strip() if len(values) == 1 and \
            values[0].startswith("Bearer ") else ""
        if not token:
            return error_response(401, "Full authentication is required",
                                  {"WWW-Authenticate": "Bearer"})
    if "body" in rules:
        types = [v for k, v in headers if k.lower() == "content-type"]
        if len(types) != 1 or types[0].split(";")[0].strip().lower() != "application/json":
            return error_response(415, "Content type %r not supported" %
                                  (types[0] if types else ""))
        if not isinstance(parsed, dict):
            return error_response(400, "Required request body is missing or not an object")
        problem = object_problem(parsed, rules["body"])
        if problem:
            return error_response(400, "Invalid request body: " + problem)
    return None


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
        return error_response(404, "No route for %s %s" % (verb, decode(raw_path)))
    fixture_name = row[3] if len(row) > 3 and row[3] else row[2]
    rules = row[4] if len(row) > 4 else {}
    refused = refusal(rules, headers, body, parsed)
    if refused is not None:
        return refused
    if scripts:
        script = scripts.pop(0)
    elif rules.get("status") == 204:
        script = {"status": 204, "body": ""}
    else:
        script = {}
    return await respond(request, script, fixture_name)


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
