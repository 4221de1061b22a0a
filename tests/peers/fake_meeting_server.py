#!/usr/bin/python3
"""The meeting server's side of a media connection, for tests.

Written from the byte layouts of the comm protocol: obfuscation key extension, message header
with per-priority sequence numbers, obfuscation from byte 13, fragments, the session-id first
packet, and the one-way remote calls of the server's services. The core knows no transport:
packets go in, packets come out. Adapters carry them; this file has the loopback adapter, which
frames each packet with a 4-byte little-endian length. Services plug in by comm address.

Prints "PORT <n>" once listening, then one JSON line per event ("call", "answer", "refused",
"error", ...). A decoding error of its own is an "error" event: the tests count them as
failures. Runs until its standard input closes. --self-check replays the worked examples of the
protocol and exits.
"""
import argparse
import functools
import hashlib
import json
import socket
import struct
import sys
import threading

# ---------------------------------------------------------------------------------------------
# Events

_out_lock = threading.Lock()


def emit(event, **fields):
    with _out_lock:
        sys.stdout.write(json.dumps(dict(event=event, **fields)) + "\n")
        sys.stdout.flush()


class DecodeError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Obfuscation: the key is the meeting UID's bytes, lengthened by SHA-1 passes of 40 bytes each
# until it has 4096 bytes (at least one pass); everything after byte 13 is XORed with it.

def extend_key(material):
    key = bytes(material)
    while True:
        h = hashlib.sha1(key).digest()
        key += bytes(20) + h
        # Every byte XORed with the digest's byte at its index modulo 20, as one wide XOR.
        pad = (h * (len(key) // 20 + 1))[:len(key)]
        key = (int.from_bytes(key, "little") ^ int.from_bytes(pad, "little")).to_bytes(
            len(key), "little")
        if len(key) >= 4096:
            return key


@functools.lru_cache(maxsize=16)
def key_of_meeting(meeting_id):
    """Made once per meeting: every connection of the tests' meetings uses the same key."""
    uid = meeting_id.split("@", 1)[0] if "@" in meeting_id else ""
    return extend_key(uid.encode("latin-1"))


def xor_from_13(data, key):
    if not key:
        return bytes(data)
    out = bytearray(data)
    for i in range(13, len(out)):
        out[i] ^= key[i % len(key)]
    return bytes(out)


# ---------------------------------------------------------------------------------------------
# Comm message: marker (T high reliable, I high unreliable, f normal reliable, r normal
# unreliable), sequence number (u32), source address (object i32, site i32), destination count
# (u16, 1..65535), destinations, payload (at least 1 byte). Little-endian.

MARKERS = {(True, True): b"T", (True, False): b"I", (False, True): b"f", (False, False): b"r"}


def address_bytes(site, obj):
    return struct.pack("<ii", obj, site)


def address_text(addr):
    return "%d.%d" % addr


class Sequences:
    """Sequence numbers counted per priority from 1, wrapping at 2^32."""

    def __init__(self):
        self.counters = {True: 0, False: 0}
        self.lock = threading.Lock()

    def next(self, high):
        with self.lock:
            self.counters[high] = (self.counters[high] + 1) & 0xFFFFFFFF
            return self.counters[high]


def build_message(seq, high, reliable, source, dests, payload):
    out = MARKERS[(high, reliable)] + struct.pack("<I", seq) + address_bytes(*source)
    out += struct.pack("<H", len(dests))
    for d in dests:
        out += address_bytes(*d)
    return out + payload


def parse_message(data):
    if not data or data[:1] not in (b"T", b"I", b"f", b"r"):
        raise DecodeError("no comm marker (len=%d)" % len(data))
    if len(data) < 15:
        raise DecodeError("header cut short (len=%d)" % len(data))
    marker = data[:1]
    seq, = struct.unpack_from("<I", data, 1)
    obj, site = struct.unpack_from("<ii", data, 5)
    count, = struct.unpack_from("<H", data, 13)
    if count == 0 or len(data) - 15 <= 8 * count:
        raise DecodeError("bad destination count %d (len=%d)" % (count, len(data)))
    if site < 0 or obj <= 0:
        raise DecodeError("invalid source %d.%d" % (site, obj))
    dests = []
    for i in range(count):
        d_obj, d_site = struct.unpack_from("<ii", data, 15 + 8 * i)
        if d_site < 0 or d_obj <= 0:
            raise DecodeError("invalid destination %d.%d" % (d_site, d_obj))
        dests.append((d_site, d_obj))
    return {"high": marker in (b"T", b"I"), "reliable": marker in (b"T", b"f"), "seq": seq,
            "source": (site, obj), "dests": dests, "payload": data[15 + 8 * count:]}


# ---------------------------------------------------------------------------------------------
# Fragments: a marker and up to 512 bytes; x/y (more/last) for a message whose first byte is a
# lower-case letter, X/Y otherwise. A message that fits is sent as it is.

def split_fragments(msg, size=512):
    if not msg:
        return []
    if len(msg) <= size:
        return [msg]
    more, last = (b"x", b"y") if b"a" <= msg[:1] <= b"z" else (b"X", b"Y")
    parts = [msg[i:i + size] for i in range(0, len(msg), size)]
    return [(last if i == len(parts) - 1 else more) + p for i, p in enumerate(parts)]


class Reassembler:
    def __init__(self):
        self.buffers = {}  # (session, high class) -> bytearray

    def handle(self, packet, session):
        """A whole message, the packet itself when it is no fragment, or None."""
        if not packet or packet[:1] not in (b"x", b"y", b"X", b"Y"):
            return packet
        key = (session, packet[:1] in (b"X", b"Y"))
        self.buffers.setdefault(key, bytearray()).extend(packet[1:])
        if packet[:1] in (b"y", b"Y"):
            return bytes(self.buffers.pop(key))
        return None


# ---------------------------------------------------------------------------------------------
# Remote calls: the operation's slot (i32; an interface's first operation is 3), then the
# arguments by their declared kinds, nothing between them.

def guid_bytes(text):
    h = text.strip("{}").replace("-", "")
    return struct.pack("<IHH", int(h[0:8], 16), int(h[8:12], 16), int(h[12:16], 16)) + \
        bytes.fromhex(h[16:32])


def guid_text(data):
    d1, d2, d3 = struct.unpack_from("<IHH", data)
    tail = data[8:16].hex().upper()
    return "{%08X-%04X-%04X-%s-%s}" % (d1, d2, d3, tail[:4], tail[4:])


class CallWriter:
    def __init__(self, slot):
        self.out = bytearray(struct.pack("<i", slot))

    def int(self, value, width, signed=True):
        self.out += value.to_bytes(width, "little", signed=signed)
        return self

    def utf16(self, text):
        data = text.encode("utf-16-le")
        self.out += struct.pack("<i", len(data) // 2) + data
        return self

    def ansi(self, data):
        self.out += struct.pack("<i", len(data)) + data
        return self

    def content(self, content):
        blob = b"c" + struct.pack("<i", len(content)) + content
        return self.ansi(blob)

    def auto_proxy(self, site, obj, iid):
        return self.ansi(b"a" + address_bytes(site, obj) + guid_bytes(iid))

    def bytes(self):
        return bytes(self.out)


class CallReader:
    def __init__(self, payload):
        self.data = payload
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise DecodeError("call cut short at %d (+%d of %d)" % (self.pos, n, len(self.data)))
        part = self.data[self.pos:self.pos + n]
        self.pos += n
        return part

    def int(self, width, signed=True):
        return int.from_bytes(self.take(width), "little", signed=signed)

    def length(self, unit):
        n = self.int(4)
        if n < 0 or n * unit > len(self.data) - self.pos:
            raise DecodeError("bad length %d" % n)
        return n

    def utf16(self):
        return self.take(2 * self.length(2)).decode("utf-16-le")

    def ansi(self):
        return self.take(self.length(1))

    def interface(self):
        blob = self.ansi()
        if blob[:1] == b"a" and len(blob) == 25:
            obj, site = struct.unpack_from("<ii", blob, 1)
            return {"kind": "auto-proxy", "address": (site, obj), "iid": guid_text(blob[9:25])}
        if blob[:1] == b"c" and len(blob) >= 5:
            n, = struct.unpack_from("<i", blob, 1)
            if n != len(blob) - 5:
                raise DecodeError("content length %d of %d" % (n, len(blob) - 5))
            return {"kind": "content", "content": blob[5:]}
        raise DecodeError("bad interface blob (len=%d)" % len(blob))

    def done(self):
        return self.pos == len(self.data)


# ---------------------------------------------------------------------------------------------
# Services

CALLBACK_IID = "{E3A2BAC0-477F-4C4E-A627-5DF960BB927B}"


class Authenticator:
    """IKVXCommUserAuthenticator at 0.100: AuthenticateUser (3), DisconnectUser (4). Answers
    each AuthenticateUser with the next scripted answer: steps separated by commas, each
    success:RIGHTS, fail:CODE or silence from the server, or what another participant's site
    could send through it: forge-success:SITE, forge-fail:SITE:CODE (to the callback),
    forge-qos:SITE, forge-p:SITE (a QoS report or "P" to the client's QoS exchanger)."""

    address = (0, 100)
    name = "IKVXCommUserAuthenticator"

    def __init__(self, session_id, answers):
        self.session_id = session_id
        self.answers = answers
        self.lock = threading.Lock()
        self.joining = {}  # callback address -> (session, login, nickname) awaiting its answer
        self.joined = {}  # session -> (login, nickname, rights) of its accepted authentication

    def next_answer(self):
        with self.lock:
            return self.answers.pop(0) if self.answers else "success:0"

    def call(self, source, payload):
        r = CallReader(payload)
        slot = r.int(4)
        if slot == 3:
            login, password, nickname = r.utf16(), r.utf16(), r.utf16()
            force = r.int(1, signed=False)
            callback = r.interface()
            if not r.done():
                raise DecodeError("AuthenticateUser: %d bytes after the arguments" %
                                  (len(payload) - r.pos))
            if force not in (0, 1) or callback["kind"] != "auto-proxy":
                raise DecodeError("AuthenticateUser: force %d, callback %s" %
                                  (force, callback["kind"]))
            emit("call", service=self.name, op="AuthenticateUser", source=address_text(source),
                 login=login, nickname=nickname, force=bool(force),
                 password_sha256=hashlib.sha256(password.encode("utf-8")).hexdigest(),
                 callback=address_text(callback["address"]), callback_iid=callback["iid"])
            self.note_joining(callback["address"], source[0], login, nickname)
            return self.answer(callback["address"])
        if slot == 4:
            session = r.int(4)
            emit("call", service=self.name, op="DisconnectUser", source=address_text(source),
                 session=session)
            return []
        raise DecodeError("%s has no slot %d" % (self.name, slot))

    def note_joining(self, callback, session, login, nickname):
        """Who asked to join through this callback, for the user manager's first NewUser."""
        with self.lock:
            self.joining[callback] = (session, login, nickname)

    def note_joined(self, callback, rights):
        with self.lock:
            if callback in self.joining:
                session, login, nickname = self.joining.pop(callback)
                self.joined[session] = (login, nickname, rights)

    def answer(self, callback):
        """(source, destination, payload, high priority, reliable) of each message to send."""
        out = []
        for step in self.next_answer().split(","):
            out += self.answer_step(step, callback)
        return out

    def answer_step(self, step, callback):
        kind, _, value = step.partition(":")
        qos = (self.session_id, 1000 + self.session_id)  # the client's QoS exchanger
        if kind in ("success", "forge-success"):
            site, rights = (int(value), 0) if kind == "forge-success" else (0, int(value or "0", 0))
            if kind == "success":
                self.note_joined(callback, rights)
            payload = CallWriter(3).int(self.session_id, 4).content(bytes([rights])).bytes()
            emit("answer", op="AuthenticateSuccess", to=address_text(callback), rights=rights,
                 site=site)
            return [((site, 5) if site else self.address, callback, payload, True, True)]
        if kind in ("fail", "forge-fail"):
            site, code = value.split(":") if kind == "forge-fail" else (0, value)
            site, code = int(site), int(code)
            emit("answer", op="AuthenticationFail", to=address_text(callback), code=code,
                 site=site)
            return [((site, 5) if site else self.address, callback,
                     CallWriter(4).int(code, 1, signed=False).bytes(), True, True)]
        if kind == "forge-qos":
            # 21 bytes: both download flows, then the upload's max and state.
            report = struct.pack("<iIiIIB", 0, 0, 0, 0, 1, 2)
            emit("answer", op="QoSReport", to=address_text(qos), site=int(value))
            return [((int(value), qos[1]), qos, report, False, True)]
        if kind == "forge-p":
            emit("answer", op="P", to=address_text(qos), site=int(value))
            return [((int(value), qos[1]), qos, b"P", False, False)]
        emit("answer", op="none", to=address_text(callback))
        return []


# Content of the values that travel by content. Integers 32-bit signed little-endian; strings
# UTF-8 after their byte length.

def comm_user_content(session, nickname, rights, login):
    """IKVXCommUser: session id, nickname, rights byte, login."""
    nick = nickname.encode("utf-8")
    log = login.encode("utf-8")
    return (struct.pack("<ii", session, len(nick)) + nick + bytes([rights]) +
            struct.pack("<i", len(log)) + log)


def group_list_content(groups):
    """IKVXGroupList: group count, then per group its id, member count and members."""
    out = struct.pack("<i", len(groups))
    for gid, members in groups:
        out += struct.pack("<ii", gid, len(members)) + b"".join(struct.pack("<i", m)
                                                             for m in members)
    return out


def rights_of_content(content):
    if len(content) < 1:
        raise DecodeError("rights content empty")
    return content[0]


USER_LISTENER_IID = "{53CEDA16-B1CE-4581-B4BC-047A878C2DB8}"
COMM_LISTENER_IID = "{35E3D520-5CCC-4188-9A6C-3A96928B0E27}"


def service_message(service, to, payload):
    """One message a service sends to the client: (source, destination, payload, high, reliable)."""
    return (service.address, to, payload, True, True)


def listener_of(reader, source, iid, op):
    """The auto-proxied listener of a call: it must live on the caller's own site."""
    listener = reader.interface()
    if listener["kind"] != "auto-proxy" or listener["iid"] != iid:
        raise DecodeError("%s: listener %s %s" % (op, listener["kind"], listener.get("iid")))
    if listener["address"][0] != source[0]:
        raise DecodeError("%s: listener on site %d for caller %s" %
                          (op, listener["address"][0], address_text(source)))
    return listener["address"]


def finish(reader, op, payload):
    if not reader.done():
        raise DecodeError("%s: %d bytes after the arguments" % (op, len(payload) - reader.pos))


def listener_call(service, reader, source, payload, iid, op):
    """Reads the one listener argument of op, prints the call and keeps or drops the listener as
    op says: (listener, whether it was new)."""
    listener = listener_of(reader, source, iid, op)
    finish(reader, op, payload)
    emit("call", service=service.name, op=op, source=address_text(source),
         listener=address_text(listener))
    if op == "UnregisterListener":
        if listener in service.listeners:
            service.listeners.remove(listener)
    elif op == "RegisterListener" and listener not in service.listeners:
        service.listeners.append(listener)
        return listener, True
    return listener, False


class UserManager:
    """IKVXCommUserManager at 0.121, one per connection. Slots: RegisterListener 3,
    UnregisterListener 4, AskRight 5, GiveRights 6, ImminentDisconnection 7,
    ImminentDisconnectionForAll 8, ForceUserDisconnection 9. Its listener's: UserChanged 3,
    NewUser 4, DisconnectedUser 5, AskedRightByUser 6, ImminentDisconnection 7.

    After a RegisterListener it tells the listener of the local session (as authenticated) and
    two others (NewUser), raises the first other's rights (UserChanged), lets the second go
    (DisconnectedUser), sends the scripted damaged user (NewUser with --bad-user content), then
    one more user, and the first other asking for the share right. A GiveRights is applied and
    told back (UserChanged); a ForceUserDisconnection lets the user go (DisconnectedUser); an
    ImminentDisconnection of the caller's own session is told to the caller's listener."""

    address = (0, 121)
    name = "IKVXCommUserManager"

    def __init__(self, authenticator, bad_user):
        self.authenticator = authenticator
        self.bad_user = bad_user
        self.listeners = []
        self.users = {}  # session -> [nickname, rights, login]

    def to_listeners(self, slot, build):
        return [service_message(self, to, build(CallWriter(slot)).bytes())
                for to in self.listeners]

    def user_call(self, slot, session, to=None):
        nickname, rights, login = self.users[session]
        content = comm_user_content(session, nickname, rights, login)
        emit("sent", service=self.name, op={3: "UserChanged", 4: "NewUser", 5: "DisconnectedUser"}
             .get(slot, str(slot)), session=session, rights=rights)
        targets = [to] if to else self.listeners
        return [service_message(self, t, CallWriter(slot).content(content).bytes())
                for t in targets]

    def greet(self, listener, session):
        login, nickname, rights = self.authenticator.joined.get(
            session, ("", "Session %d" % session, 0))
        self.users = {session: [nickname, rights, login],
                      session + 1: ["Bob Martin", 0x04, "bob@example.com"],
                      session + 2: ["Paris Room", 0x0C, "paris@sip.example.com"]}
        out = []
        for s in sorted(self.users):
            out += self.user_call(4, s, listener)
        self.users[session + 1][1] = 0x0C
        out += self.user_call(3, session + 1, listener)
        out += self.user_call(5, session + 2, listener)
        del self.users[session + 2]
        emit("sent", service=self.name, op="NewUser", damaged=self.bad_user.hex())
        out.append(service_message(self, listener, CallWriter(4).content(self.bad_user).bytes()))
        self.users[session + 3] = ["Late Comer", 0x10, "late@example.com"]
        out += self.user_call(4, session + 3, listener)
        asker = self.users[session + 1]
        emit("sent", service=self.name, op="AskedRightByUser", session=session + 1, right=1)
        out.append(service_message(self, listener, CallWriter(6).content(
            comm_user_content(session + 1, asker[0], asker[1], asker[2])).int(1, 1).bytes()))
        return out

    def call(self, source, payload):
        r = CallReader(payload)
        slot = r.int(4)
        if slot in (3, 4):
            op = "RegisterListener" if slot == 3 else "UnregisterListener"
            listener, new = listener_call(self, r, source, payload, USER_LISTENER_IID, op)
            return self.greet(listener, source[0]) if new else []
        if slot == 5:
            user, right = r.int(4), r.int(1, signed=False)
            finish(r, "AskRight", payload)
            emit("call", service=self.name, op="AskRight", source=address_text(source),
                 user=user, right=right)
            return []
        if slot == 6:
            src, dst = r.int(4), r.int(4)
            rights = r.interface()
            finish(r, "GiveRights", payload)
            if rights["kind"] != "content":
                raise DecodeError("GiveRights: rights by %s" % rights["kind"])
            value = rights_of_content(rights["content"])
            emit("call", service=self.name, op="GiveRights", source=address_text(source),
                 src=src, dst=dst, rights=value, content=rights["content"].hex())
            if dst not in self.users:
                return []
            self.users[dst][1] = value
            return self.user_call(3, dst)
        if slot == 7:
            user = r.int(4)
            finish(r, "ImminentDisconnection", payload)
            emit("call", service=self.name, op="ImminentDisconnection",
                 source=address_text(source), user=user)
            if user != source[0]:
                return []
            emit("sent", service=self.name, op="ImminentDisconnection", session=user)
            return self.to_listeners(7, lambda w: w)
        if slot == 8:
            finish(r, "ImminentDisconnectionForAll", payload)
            emit("call", service=self.name, op="ImminentDisconnectionForAll",
                 source=address_text(source))
            return []
        if slot == 9:
            src, dst = r.int(4), r.int(4)
            finish(r, "ForceUserDisconnection", payload)
            emit("call", service=self.name, op="ForceUserDisconnection",
                 source=address_text(source), src=src, dst=dst)
            if dst not in self.users:
                return []
            out = self.user_call(5, dst)
            del self.users[dst]
            return out
        raise DecodeError("%s has no slot %d" % (self.name, slot))


class CommunicationManager:
    """IKVXCommunicationManager at 0.119, one per connection. Slots: RegisterListener 3,
    UnregisterListener 4, SwitchMeetingKind 5, EnterInComm 6, OutOfAllComm 7, NeedUpdate 8. Its
    listener's: CommunicationChanged 3 (meeting kind byte, group list by content).

    Starts with the kind cMkVideoPresence (1), group 0 holding the caller's session and the next
    one, group 1 the two after. Every change, and every RegisterListener and NeedUpdate, sends
    the kind and the whole list: to every listener after a change, to the one named otherwise."""

    address = (0, 119)
    name = "IKVXCommunicationManager"

    def __init__(self):
        self.listeners = []
        self.kind = 1
        self.groups = None  # [(id, [members])], made on the first call
        self.created = 0

    def state(self, session):
        if self.groups is None:
            self.groups = [(0, [session, session + 1]), (1, [session + 2, session + 3])]
            self.created = 1

    def changed(self, targets):
        content = group_list_content(self.groups)
        emit("sent", service=self.name, op="CommunicationChanged", kind=self.kind,
             groups=[[g, m] for g, m in self.groups], length=len(content))
        return [service_message(self, t,
                                CallWriter(3).int(self.kind, 1, signed=False).content(content)
                                .bytes())
                for t in targets]

    def take_out(self, session):
        for gid, members in list(self.groups):
            if session in members:
                members.remove(session)
                if gid != 0 and len(members) < 2:
                    self.groups.remove((gid, members))

    def call(self, source, payload):
        self.state(source[0])
        r = CallReader(payload)
        slot = r.int(4)
        if slot in (3, 4, 8):
            op = {3: "RegisterListener", 4: "UnregisterListener", 8: "NeedUpdate"}[slot]
            listener, _ = listener_call(self, r, source, payload, COMM_LISTENER_IID, op)
            return [] if slot == 4 else self.changed([listener])
        if slot == 5:
            kind = r.int(1, signed=False)
            finish(r, "SwitchMeetingKind", payload)
            emit("call", service=self.name, op="SwitchMeetingKind", source=address_text(source),
                 kind=kind)
            if kind > 2:
                raise DecodeError("SwitchMeetingKind: kind %d" % kind)
            self.kind = kind
            return self.changed(self.listeners)
        if slot == 6:
            first, second = r.int(4), r.int(4)
            finish(r, "EnterInComm", payload)
            emit("call", service=self.name, op="EnterInComm", source=address_text(source),
                 first=first, second=second)
            self.take_out(first)
            self.take_out(second)
            self.created += 1
            self.groups.append((self.created, [first, second]))
            return self.changed(self.listeners)
        if slot == 7:
            session = r.int(4)
            finish(r, "OutOfAllComm", payload)
            emit("call", service=self.name, op="OutOfAllComm", source=address_text(source),
                 session=session)
            self.take_out(session)
            return self.changed(self.listeners)
        raise DecodeError("%s has no slot %d" % (self.name, slot))


# ---------------------------------------------------------------------------------------------
# The core of one connection: packets in, packets out.

class MeetingCore:
    def __init__(self, meeting_id, session_id, services, obfuscate=True):
        self.key = key_of_meeting(meeting_id) if obfuscate else b""
        self.session_id = session_id
        self.services = {s.address: s for s in services}
        self.sequences = Sequences()
        self.fragments = Reassembler()

    def open(self):
        """The first packet: the session id as UTF-16LE decimal text."""
        emit("session", session=self.session_id)
        return [str(self.session_id).encode("utf-16-le")]

    def receive(self, packet):
        whole = self.fragments.handle(packet, self.session_id)
        if whole is None:
            return []
        try:
            msg = parse_message(xor_from_13(whole, self.key))
        except DecodeError as e:
            emit("error", reason=str(e))
            return []
        if msg["source"][0] != self.session_id:
            emit("refused", reason="source site %d is not the session %d" %
                 (msg["source"][0], self.session_id), source=address_text(msg["source"]))
            return []
        out = []
        for dest in msg["dests"]:
            service = self.services.get(dest)
            if not service:
                emit("unhandled", to=address_text(dest), length=len(msg["payload"]))
                continue
            try:
                answers = service.call(msg["source"], msg["payload"])
            except DecodeError as e:
                emit("error", service=service.name, reason=str(e))
                continue
            for source, to, payload, high, reliable in answers:
                out.append(self.send(source, to, payload, high, reliable))
        return out

    def send(self, source, to, payload, high=True, reliable=True):
        msg = build_message(self.sequences.next(high), high, reliable, source, [to], payload)
        return xor_from_13(msg, self.key)


# ---------------------------------------------------------------------------------------------
# Loopback adapter: each packet framed by its 4-byte little-endian length.

def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve_loopback(conn, make_core):
    core = make_core()
    with conn:
        def send(packets):
            for p in packets:
                conn.sendall(struct.pack("<I", len(p)) + p)
        try:
            send(core.open())
            while True:
                head = read_exact(conn, 4)
                if head is None:
                    break
                n, = struct.unpack("<I", head)
                if n > 64 * 1024 * 1024:
                    emit("error", reason="frame of %d bytes" % n)
                    break
                packet = read_exact(conn, n)
                if packet is None:
                    emit("error", reason="connection ended inside a frame")
                    break
                send(core.receive(packet))
        except OSError:
            pass
    emit("closed")


# ---------------------------------------------------------------------------------------------
# Worked examples of the protocol.

def self_check():
    checks = []

    def check(name, cond):
        checks.append((name, bool(cond)))

    one = build_message(1, True, True, (7, 3), [(0, 100)], b"A")
    check("one destination, one byte: 24 bytes", len(one) == 24 and one[13:15] == b"\x01\x00")
    seq = Sequences()
    check("per-priority numbers", [seq.next(True), seq.next(True), seq.next(False)] == [1, 2, 1])
    check("N = 0 is refused", _refused(one[:13] + b"\x00\x00" + b"p" * 9))
    check("no payload is refused", _refused(one[:-1]))
    check("ten-character UID: 4130 bytes", len(key_of_meeting("0123456789@srv")) == 4130)
    check("empty UID: 4120 bytes", len(key_of_meeting("nouid")) == 4120)
    key = key_of_meeting("abc@srv")
    hidden = xor_from_13(one, key)
    check("bytes 0..12 stay clear", hidden[:13] == one[:13] and xor_from_13(hidden, key) == one)
    f = split_fragments(b"f" + bytes(512))
    check("513 bytes: x + 512, y + 1",
          [p[:1] for p in f] == [b"x", b"y"] and [len(p) for p in f] == [513, 2])
    t = split_fragments(b"T" + bytes(1099))
    check("1100 bytes: X512 X512 Y76",
          [(p[:1], len(p) - 1) for p in t] == [(b"X", 512), (b"X", 512), (b"Y", 76)])
    r = Reassembler()
    check("reassembled", [r.handle(p, 1) for p in t][-1] == b"T" + bytes(1099))
    check("DisconnectUser(42)", CallWriter(4).int(42, 4).bytes() ==
          bytes.fromhex("040000002A000000"))
    blob = CallWriter(0).auto_proxy(42, 1310897610, CALLBACK_IID).bytes()[4:]
    check("callback blob", blob[:5] == bytes.fromhex("1900000061") and blob[13:] ==
          bytes.fromhex("C0BAA2E37F474E4CA6275DF960BB927B"))
    check("first packet 42", int("42".encode("utf-16-le").decode("utf-16-le")) == 42)
    check("empty user: 13 bytes", comm_user_content(7, "", 0x3F, "") ==
          bytes.fromhex("07000000" "00000000" "3F" "00000000"))
    check("Zo\u00e9: length 4", comm_user_content(1, "Zo\u00e9", 0, "")[4:12] ==
          bytes.fromhex("04000000" "5A6FC3A9"))
    check("new group list: 12 bytes", group_list_content([(0, [])]) ==
          bytes.fromhex("01000000" "00000000" "00000000"))
    check("two groups: nine integers", group_list_content([(0, [5, 7]), (1, [9, 11])]) ==
          bytes.fromhex("02000000" "00000000" "02000000" "05000000" "07000000"
                        "01000000" "02000000" "09000000" "0B000000"))
    failed = [name for name, ok in checks if not ok]
    for name, ok in checks:
        print(("ok   " if ok else "FAIL ") + name)
    print("SELF-CHECK " + ("OK" if not failed else "FAILED"))
    return 0 if not failed else 1


def _refused(data):
    try:
        parse_message(data)
    except DecodeError:
        return True
    return False


# The transports the peer can serve, by name. Each takes a connected socket and a factory of
# cores; adapters for other layers (TCP frames, WebSocket, QUIC relay, HTTP tunnel) join here.
ADAPTERS = {"loopback": serve_loopback}

import http_tunnel  # noqa: E402  (tests/peers is the script's folder)

# HTTP/1.x tunnel: GET and POST paired by user name, each user's core made on its first request.
ADAPTERS["tunnel"] = http_tunnel.serve_tunnel


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--meeting-id", default="", help="meeting UID @ server: the obfuscation key")
    ap.add_argument("--session-id", type=int, default=42)
    ap.add_argument("--answer", action="append", default=[],
                    help="success:RIGHTS, fail:CODE or silence; one per AuthenticateUser")
    ap.add_argument("--adapter", choices=sorted(ADAPTERS), default="loopback")
    ap.add_argument("--bad-user", default="63000000" "ffffff7f" "78",
                    help="hex content of the damaged user sent after the first ones")
    ap.add_argument("--self-check", action="store_true")
    args = ap.parse_args()
    if args.self_check:
        return self_check()

    authenticator = Authenticator(args.session_id, list(args.answer))

    bad_user = bytes.fromhex(args.bad_user)

    def make_core():
        return MeetingCore(args.meeting_id, args.session_id,
                           [authenticator, UserManager(authenticator, bad_user),
                            CommunicationManager()])

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print("PORT %d" % server.getsockname()[1], flush=True)

    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            # Packets are written whole: Nagle's wait would only add the peer's delay to joins.
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=ADAPTERS[args.adapter], args=(conn, make_core),
                             daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()
    server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
