#!/usr/bin/env python3
"""Holds every library of the tree to the includes it may use.

Each library under src/ (and each deliverable under libs/) may include our own libraries below it
only, another library's ...Impl.h only where listed, and third-party headers only where the table
below allows them; inside a library with layered folders, a folder includes none above it. A
library's CMake dependencies (kvx_* in its kvx_add_library call) must be exactly the libraries it
includes. Prints one line per violation (file:line: reason) and exits 1.

Usage: check_layers.py [--root DIR]
"""
import argparse
import os
import re
import sys

# Our libraries, each with the libraries it may include (itself implied), bottom to top.
BELOW = {
    "foundation": [],
    "platform": ["foundation"],
    "config": ["platform", "foundation"],
    "comm": ["config", "platform", "foundation"],
    "webservices": ["comm", "config", "platform", "foundation"],
    "rest": ["webservices", "comm", "config", "platform", "foundation"],
    "meeting": ["rest", "webservices", "comm", "config", "platform", "foundation"],
    "media": ["comm", "config", "platform", "foundation"],
    "conference": ["media", "meeting", "rest", "webservices", "comm", "config", "platform",
                   "foundation"],
    "ui": ["conference", "media", "meeting", "rest", "webservices", "comm", "config", "platform",
           "foundation"],
    "scenes": ["ui", "conference", "media", "meeting", "rest", "webservices", "comm", "config",
               "platform", "foundation"],
    "client": ["scenes", "ui", "conference", "media", "meeting", "rest", "webservices", "comm",
               "config", "platform", "foundation"],
}
# Folders of one library in layers, bottom to top: a file in one of them may include the folders
# below it, never one above it (the library's other folders are not held to these rows).
INNER_LAYERS = {
    "comm": ["tls", "http", "proxy", "network"],
}
# Other folders of a library that must stay below one of its layers.
INNER_BELOW = {
    "comm": {"qos": "network"},
}
# Deliverables under libs/ include nothing of src/.
LIBS = ["VnxVideoCapture", "varnel_quic", "VnxVpxCodec", "VnxVoiceEngine"]

# Implementation headers other libraries may include: base classes the system derives from.
SHARED_IMPL = {
    "foundation/object/KVXWeakRefImpl.h",
    "foundation/containers/KVXThreadSafeCollectionsImpl.h",
    "foundation/di/KVXIoCImpl.h",  # TKVXInterfacedApplicationContextAware
}
# The program wires every library together, so it may include any of their Impl headers.
IMPL_ANYWHERE = {"client"}

QT = ["ui", "scenes", "client"]
# Third-party include prefixes and the libraries that may use them. Anything not listed is taken
# for a system or standard header.
THIRD_PARTY = [
    (r"Q[A-Za-z0-9]+$|Qt[A-Za-z]+/", QT),
    (r"boost/stacktrace", ["foundation"]),
    (r"boost/", ["comm"]),
    (r"openssl/", ["foundation", "config", "comm", "webservices", "rest", "conference", "client",
                   "varnel_quic"]),
    (r"libxml/|libxslt/", ["config", "webservices"]),
    (r"nlohmann/", ["config", "webservices", "rest", "meeting"]),
    (r"systemd/", ["platform"]),
    (r"pcre2\.h", ["foundation"]),
    (r"zip\.h|unzip\.h", ["foundation", "ui", "scenes"]),
    (r"zlib\.h", ["foundation", "comm", "ui", "scenes"]),
    (r"ngtcp2/|gnutls/", ["varnel_quic"]),
    (r"duktape\.h|duk_config\.h|proxy\.h", ["comm"]),
    (r"gumbo\.h|litehtml", ["ui"]),
    (r"pulse/|sndfile\.h", ["conference", "VnxVoiceEngine"]),
    (r"libv4l2\.h|linux/videodev2\.h|turbojpeg\.h", ["VnxVideoCapture", "media"]),
    (r"libyuv", ["VnxVideoCapture", "media", "conference"]),
    (r"vpx/", ["VnxVpxCodec"]),
    (r"opus|webrtc/|modules/audio_processing", ["VnxVoiceEngine"]),
    (r"X11/", ["media", "conference"]),
    (r"date/", ["webservices", "rest", "meeting"]),
    (r"gtest/|gmock/|benchmark/", []),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp)$")
DEPS = re.compile(r"kvx_add_library\(\s*kvx_(\w+)[^)]*?DEPS([^)]*)\)", re.S)


def units(root):
    for lib in BELOW:
        yield lib, os.path.join(root, "src", lib)
    for lib in LIBS:
        yield lib, os.path.join(root, "libs", lib)


def inner_problem(lib, rel, name):
    """The reason an include of the library's own folder breaks its inner layers, or None."""
    layers = INNER_LAYERS.get(lib)
    if not layers:
        return None
    own_parts = rel.split(os.sep)
    if len(own_parts) < 4 or own_parts[:2] != ["src", lib]:
        return None
    own = own_parts[2]
    parts = name.split("/")
    if len(parts) < 3:
        return None
    target = parts[1]
    if target not in layers:
        return None
    if own in layers:
        if layers.index(target) > layers.index(own):
            return f"{lib}/{own} may not include \"{name}\" ({lib}/{target} is above it)"
    elif INNER_BELOW.get(lib, {}).get(own) is not None:
        ceiling = INNER_BELOW[lib][own]
        if layers.index(target) >= layers.index(ceiling):
            return (f"{lib}/{own} may not include \"{name}\" ({lib}/{own} stays below "
                    f"{lib}/{ceiling})")
    return None


def check_file(lib, path, rel, problems, used):
    allowed_own = set(BELOW.get(lib, [])) | {lib}
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            where = f"{rel}:{number}"
            top = name.split("/", 1)[0]
            if kind == '"' and top in BELOW:
                if lib in LIBS:
                    problems.append(f"{where}: {lib} is a deliverable of its own and may not "
                                    f"include \"{name}\"")
                    continue
                if top not in allowed_own:
                    problems.append(f"{where}: {lib} may not include \"{name}\" ({top} is not "
                                    f"below {lib})")
                    continue
                if (top != lib and name.endswith("Impl.h") and name not in SHARED_IMPL and
                        lib not in IMPL_ANYWHERE):
                    problems.append(f"{where}: {lib} includes another library's implementation "
                                    f"header \"{name}\"")
                    continue
                if top == lib:
                    reason = inner_problem(lib, rel, name)
                    if reason:
                        problems.append(f"{where}: {reason}")
                else:
                    used.add(top)
                continue
            if kind == "<":
                for pattern, libs in THIRD_PARTY:
                    if re.match(pattern, name):
                        if lib not in libs:
                            problems.append(f"{where}: {lib} may not include <{name}>")
                        break


def check_deps(root, lib, used, problems):
    cmake = os.path.join(root, "src", lib, "CMakeLists.txt")
    if not os.path.exists(cmake):
        return
    with open(cmake, encoding="utf-8") as f:
        text = f.read()
    m = DEPS.search(text)
    if not m or m.group(1) != lib:
        return
    declared = {d[len("kvx_"):] for d in m.group(2).split() if d.startswith("kvx_")}
    rel = os.path.relpath(cmake, root)
    for extra in sorted(declared - used):
        problems.append(f"{rel}: kvx_{lib} links kvx_{extra} but includes nothing of it")
    for missing in sorted(used - declared):
        problems.append(f"{rel}: kvx_{lib} includes {missing}/ but does not link kvx_{missing}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    root = os.path.abspath(parser.parse_args().root)
    problems = []
    for lib, folder in units(root):
        used = set()
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                if SOURCE.search(name):
                    path = os.path.join(dirpath, name)
                    check_file(lib, path, os.path.relpath(path, root), problems, used)
        if lib in BELOW and lib != "client":
            check_deps(root, lib, used, problems)
    for p in problems:
        print(p)
    if problems:
        print(f"layer check: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
