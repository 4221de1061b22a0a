#!/usr/bin/python3
"""A WebSocket server on 127.0.0.1 for the WebSocket layer's tests (RFC 6455, python3-websockets).

Prints "PORT ws <n>" and "READY". For each opening handshake it prints
"REQ {json}" (connection number, the request target exactly as sent, the Host field), and for
each message it receives "MSG {json}" (connection, "binary" or "text", the bytes in hex).
Commands on standard input act on the latest connection:
  binary <hex>   send a binary message
  text <words>   send a text message
  close          an orderly close (close frame 1000)
  abort          drop the TCP connection without a close frame
  mute           stop reading: pings are no longer answered
With --cert and --key it speaks TLS. Runs until its standard input closes.
"""
import argparse
import asyncio
import json
import ssl
import sys
import threading

import websockets

connections = []


def emit(kind, record):
    sys.stdout.write(kind + " " + json.dumps(record) + "\n")
    sys.stdout.flush()


async def handler(ws, path=None):
    number = len(connections) + 1
    connections.append(ws)
    emit("REQ", {"conn": number, "target": ws.path, "host": ws.request_headers.get("Host", "")})
    try:
        async for message in ws:
            if isinstance(message, bytes):
                emit("MSG", {"conn": number, "type": "binary", "hex": message.hex()})
            else:
                emit("MSG", {"conn": number, "type": "text", "hex": message.encode().hex()})
    except websockets.ConnectionClosed:
        pass
    emit("END", {"conn": number})


async def command(line):
    verb, _, rest = line.strip().partition(" ")
    if not connections:
        return
    ws = connections[-1]
    if verb == "binary":
        await ws.send(bytes.fromhex(rest))
    elif verb == "text":
        await ws.send(rest)
    elif verb == "close":
        await ws.close(1000)
    elif verb == "abort":
        ws.transport.abort()
    elif verb == "mute":
        ws.transport.pause_reading()
    emit("DONE", {"verb": verb})


def read_commands(loop, stopped):
    for line in sys.stdin:
        asyncio.run_coroutine_threadsafe(command(line), loop)
    loop.call_soon_threadsafe(stopped.set_result, None)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    loop = asyncio.get_running_loop()
    stopped = loop.create_future()
    async with websockets.serve(handler, "127.0.0.1", 0, ssl=context, ping_interval=None,
                                max_size=2 ** 24) as server:
        port = server.sockets[0].getsockname()[1]
        sys.stdout.write("PORT ws %d\nREADY\n" % port)
        sys.stdout.flush()
        threading.Thread(target=read_commands, args=(loop, stopped), daemon=True).start()
        await stopped


if __name__ == "__main__":
    asyncio.run(main())
