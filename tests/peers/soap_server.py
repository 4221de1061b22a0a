#!/usr/bin/python3
"""The meeting server's SOAP services on 127.0.0.1 for tests, written from SOAP 1.1 and the
services' contracts, not from the client's encoder.

Binds a free port and prints "PORT <n>" (--tls CHAIN KEY: that port speaks TLS, and
--plain-too adds a plain port, printed as "PLAIN <n>"). Each POST is answered with the
hand-written envelope soap_fixtures/<operation>.xml (operation = the local name of the Body's
first element) and printed as "REQ {json}": path with query, operation, SOAPAction, content
type, the arguments (text, or a dict for records, "$nil" for xsi:nil) and the WS-Security
header (the UsernameToken's children by local name, or null without one); for sendMessage also
the line lengths of the Base64 text and the text it decodes to.

Arrays travel as the contracts write them: a wrapper element ("return", or the argument)
holding one item element per entry ("MeetingListingInfos", "ContactInfos", "MessageInfos",
"string"...). The peer takes no other form: a request whose operation repeats an argument
element, or a fixture whose response repeats "return", is answered 500 with the reason (and
the REQ record carries it as "error").

Standard input scripts the following answers, one per request, in order; each line is
acknowledged with "OK":
  SCRIPT {"fixture": NAME}   answer soap_fixtures/NAME.xml
  SCRIPT {"fault": NAME}     answer soap_fixtures/NAME.xml with status 500
  SCRIPT {"status": N}       answer status N with a plain text body
  SCRIPT {"close": true}     close the connection without an answer
  SCRIPT {"delay_ms": N}     wait N ms, then answer as usual
  SCRIPT {"truncate": N}     announce the whole fixture's length, send N bytes and close
  SCRIPT {"redirect": C, "location": URL}   answer status C with that Location
Runs until its standard input closes.
"""
import argparse
import asyncio
import base64
import json
import logging
import os
import ssl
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


def old_array_form(element):
    """The name of a child repeated where the contracts have a wrapper, or None."""
    seen = set()
    for child in element:
        name = local(child.tag)
        if name in seen:
            return name
        seen.add(name)
    return None


# The operations whose result is an array, and the item element of the wrapper (the contracts'
# ArrayOfMeetingListingInfos, ArrayOfContactInfos, ArrayOfMessageInfos).
ARRAY_ITEMS = {
    "getMyMeetingsToAttend": "MeetingListingInfos",
    "getMyContactList": "ContactInfos",
    "getMyPendingReceivedContact": "ContactInfos",
    "getLastMessagesByConversation": "MessageInfos",
    "getLastMessageForAllConversations": "MessageInfos",
}


def items_refusal(wrapper, item):
    for child in wrapper:
        if local(child.tag) != item:
            return "%s holds %s, not %s items" % (local(wrapper.tag), local(child.tag), item)
    return None


def fixture_refusal(body):
    """Why a fixture is not in the contracts' form, or None."""
    try:
        envelope = ET.fromstring(body)
    except ET.ParseError as e:
        return "fixture is no XML: %s" % e
    for part in envelope:
        if local(part.tag) != "Body":
            continue
        for response in part:
            if old_array_form(response) == "return":
                return "fixture repeats its return element (old array form)"
            operation = local(response.tag)[:-len("Response")]
            for result in response:
                if operation in ARRAY_ITEMS:
                    refusal = items_refusal(result, ARRAY_ITEMS[operation])
                    if refusal:
                        return refusal
                for field in result:  # ConversationMessages.messages is the same array
                    if local(field.tag) == "messages":
                        refusal = items_refusal(field, "MessageInfos")
                        if refusal:
                            return refusal
    return None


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
                repeated = old_array_form(op)
                if repeated:
                    record["error"] = "argument %s repeated (old array form)" % repeated
                if operation == "sendMessage" and isinstance(args.get("arg1"), str):
                    # Message texts travel as MIME Base64: report its lines and the text.
                    text = args["arg1"]
                    record["base64_lines"] = [len(x) for x in text.split("\r\n")]
                    record["decoded"] = base64.b64decode(text.replace("\r\n", "")).decode()
    except ET.ParseError as e:
        record["error"] = str(e)
    print("REQ " + json.dumps(record), flush=True)
    if "error" in record:
        return web.Response(status=500, text=record["error"], content_type="text/plain")

    script = scripts.pop(0) if scripts else {}
    if "delay_ms" in script:
        await asyncio.sleep(script["delay_ms"] / 1000)
    if script.get("close"):
        request.transport.close()
        raise ConnectionResetError("closed on purpose")
    if "status" in script:
        return web.Response(status=script["status"], text="scripted status",
                            content_type="text/plain")
    if "redirect" in script:
        return web.Response(status=script["redirect"], text="moved", content_type="text/plain",
                            headers={"Location": script["location"]})
    if "fault" in script:
        return web.Response(status=500, body=fixture(script["fault"]),
                            content_type="text/xml", charset="utf-8")
    name = script.get("fixture", operation or "unknown")
    body = fixture(name)
    refusal = fixture_refusal(body)
    if refusal:
        print("ERROR " + json.dumps({"fixture": name, "reason": refusal}), flush=True)
        return web.Response(status=500, text=refusal, content_type="text/plain")
    if "truncate" in script:
        response = web.StreamResponse(headers={"Content-Type": "text/xml; charset=utf-8"})
        response.content_length = len(body)
        await response.prepare(request)
        await response.write(body[:script["truncate"]])
        request.transport.close()
        return response
    return web.Response(body=body, content_type="text/xml", charset="utf-8")


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", nargs=2, metavar=("CHAIN", "KEY"))
    parser.add_argument("--plain-too", action="store_true")
    args = parser.parse_args()
    # A connection closed on purpose is no error of the peer.
    logging.getLogger("aiohttp.server").setLevel(logging.CRITICAL)
    app = web.Application(client_max_size=64 * 1024 * 1024)
    app.router.add_route("POST", "/{tail:.*}", handle)
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
    site = web.TCPSite(runner, "127.0.0.1", 0, ssl_context=context)
    await site.start()
    port = site._server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    if args.plain_too:
        plain = web.TCPSite(runner, "127.0.0.1", 0)
        await plain.start()
        print("PLAIN %d" % plain._server.sockets[0].getsockname()[1], flush=True)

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
