#!/usr/bin/python3
"""The meeting server's SOAP services on 127.0.0.1 for tests, written from SOAP 1.1 and the
services' contracts, not from the client's encoder.

No arguments. Binds a free port and prints "PORT <n>". Each POST is answered with the
hand-written envelope soap_fixtures/<operation>.xml (operation = the local name of the Body's
first element) and printed as "REQ {json}": path with query, operation, SOAPAction, content
type, the arguments (text, or a dict for records, "$nil" for xsi:nil) and the WS-Security
header (the UsernameToken's children by local name, or null without one); for sendMessage also
the line lengths of the Base64 text and the text it decodes to.

Standard input scripts the following answers, one per request, in order; each line is
acknowledged with "OK":
  SCRIPT {"fixture": NAME}   answer soap_fixtures/NAME.xml
  SCRIPT {"fault": NAME}     answer soap_fixtures/NAME.xml with status 500
  SCRIPT {"status": N}       answer status N with a plain text body
  SCRIPT {"close": true}     close the connection without an answer
  SCRIPT {"delay_ms": N}     wait N ms, then answer as usual
Runs until its standard input closes.
"""
import asyncio
import base64
import json
import logging
import os
import sys
import xml.etree.ElementTree as ET

from aiohttp import web

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "soap_fixtures")
XSI_NIL = "{http://www.w3.org/2001/XMLSchema-instance}nil"
scripts = []


def local(tag):
    return tag.rsplit("}", 1)[-1]


def value_of(element):
    if element.get(XSI_NIL) in ("true", "1"):
        return "$nil"
    children = list(element)
    if not children:
        return element.text or ""
    record = {}
    for child in children:
        v = value_of(child)
        name = local(child.tag)
        if name in record:  # repeated elements become a list
            if not isinstance(record[name], list):
                record[name] = [record[name]]
            record[name].append(v)
        else:
            record[name] = v
    return record


def fixture(name):
    with open(os.path.join(FIXTURES, name + ".xml"), "rb") as f:
        return f.read()


async def handle(request):
    body = await request.read()
    record = {"path": request.path_qs, "soapaction": request.headers.get("SOAPAction"),
              "content_type": request.headers.get("Content-Type"), "operation": None,
              "args": {}, "header": None}
    operation = None
    try:
        envelope = ET.fromstring(body)
        for part in envelope:
            if local(part.tag) == "Header":
                for security in part:
                    if local(security.tag) != "Security":
                        continue
                    header = {"mustUnderstand": None}
                    for k, v in security.attrib.items():
                        if local(k) == "mustUnderstand":
                            header["mustUnderstand"] = v
                    for token in security:
                        if local(token.tag) == "UsernameToken":
                            for item in token:
                                header[local(item.tag)] = item.text or ""
                    record["header"] = header
            if local(part.tag) == "Body":
                op = list(part)[0]
                operation = local(op.tag)
                record["operation"] = operation
                record["namespace"] = op.tag[1:].split("}")[0] if op.tag.startswith("{") else ""
                args = {}
                for arg in op:
                    args[local(arg.tag)] = value_of(arg)
                record["args"] = args
                if operation == "sendMessage" and isinstance(args.get("arg1"), str):
                    # Message texts travel as MIME Base64: report its lines and the text.
                    text = args["arg1"]
                    record["base64_lines"] = [len(x) for x in text.split("\r\n")]
                    record["decoded"] = base64.b64decode(text.replace("\r\n", "")).decode()
    except ET.ParseError as e:
        record["error"] = str(e)
    print("REQ " + json.dumps(record), flush=True)

    script = scripts.pop(0) if scripts else {}
    if "delay_ms" in script:
        await asyncio.sleep(script["delay_ms"] / 1000)
    if script.get("close"):
        request.transport.close()
        raise ConnectionResetError("closed on purpose")
    if "status" in script:
        return web.Response(status=script["status"], text="scripted status",
                            content_type="text/plain")
    if "fault" in script:
        return web.Response(status=500, body=fixture(script["fault"]),
                            content_type="text/xml", charset="utf-8")
    name = script.get("fixture", operation or "unknown")
    return web.Response(body=fixture(name), content_type="text/xml", charset="utf-8")


async def main():
    # A connection closed on purpose is no error of the peer.
    logging.getLogger("aiohttp.server").setLevel(logging.CRITICAL)
    app = web.Application(client_max_size=64 * 1024 * 1024)
    app.router.add_route("POST", "/{tail:.*}", handle)
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0)
    await site.start()
    port = site._server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)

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
    await runner.cleanup()


if __name__ == "__main__":
    asyncio.run(main())
