#!/usr/bin/env python3
"""The layer check fails on planted wrong includes, names each file and line, and passes the tree."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check_layers.py")


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def run(root):
    p = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
    return p.returncode, p.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        write(root, "src/foundation/object/KVXA.h", '#pragma once\n#include <vector>\n')
        write(root, "src/comm/message/KVXB.cpp",
              '#include "comm/message/KVXB.h"\n#include "foundation/object/KVXA.h"\n')
        # Downward includes between comm's layers, and its other folders, are fine.
        write(root, "src/comm/network/KVXN.cpp",
              '#include "comm/proxy/KVXP.h"\n#include "comm/http/KVXH.h"\n'
              '#include "comm/tls/KVXT.h"\n#include "comm/message/KVXB.h"\n')
        write(root, "src/comm/proxy/KVXP.cpp", '#include "comm/http/auth/KVXA.h"\n')
        write(root, "src/comm/qos/KVXQ.h", '#include "comm/KVXNetworkMonitor.h"\n')
        write(root, "src/comm/CMakeLists.txt",
              "kvx_add_library(kvx_comm ${CMAKE_CURRENT_SOURCE_DIR}\n  DEPS kvx_foundation)\n")
        code, out = run(root)
        if code != 0:
            failures.append(f"a clean tree failed:\n{out}")

        planted = {
            "src/foundation/object/KVXBad.cpp": ("#include <QWidget>\n", 1, "<QWidget>"),
            "src/comm/message/KVXUp.cpp": ('// up\n#include "ui/KVXStage.h"\n', 2, '"ui/KVXStage.h"'),
            "src/config/KVXImpl.cpp": ('#include "foundation/logging/KVXLogDispatcherImpl.h"\n', 1,
                                       "implementation header"),
            "src/config/KVXBeast.cpp": ("\n\n#include <boost/beast/http.hpp>\n", 3,
                                        "<boost/beast/http.hpp>"),
            "libs/VnxVideoCapture/Cap.cpp": ('#include "foundation/object/KVXA.h"\n', 1,
                                             "deliverable of its own"),
            # The layers inside comm: tls < http < proxy < network, and qos below network.
            "src/comm/tls/KVXT.cpp": ('#include "comm/tls/KVXT.h"\n#include "comm/proxy/KVXP.h"\n',
                                      2, "comm/proxy is above it"),
            "src/comm/http/KVXH.cpp": ('#include "comm/tls/KVXT.h"\n'
                                       '#include "comm/network/KVXN.h"\n', 2,
                                       "comm/network is above it"),
            "src/comm/http/auth/KVXA.cpp": ('#include "comm/proxy/KVXP.h"\n', 1,
                                            "comm/proxy is above it"),
            "src/comm/qos/KVXQ.cpp": ('#include "comm/network/tcp/KVXN.h"\n', 1,
                                      "comm/qos stays below comm/network"),
        }
        for rel, (text, _, _) in planted.items():
            write(root, rel, text)
        write(root, "src/meeting/CMakeLists.txt",
              "kvx_add_library(kvx_meeting ${CMAKE_CURRENT_SOURCE_DIR}\n"
              "  DEPS kvx_comm kvx_foundation)\n")
        write(root, "src/meeting/KVXM.cpp", '#include "foundation/object/KVXA.h"\n')
        code, out = run(root)
        if code == 0:
            failures.append("planted wrong includes passed")
        for rel, (_, line, reason) in planted.items():
            hit = [l for l in out.splitlines() if l.startswith(f"{rel}:{line}:")]
            if not hit or reason not in hit[0]:
                failures.append(f"no line for {rel}:{line} ({reason}) in:\n{out}")
        if "kvx_meeting links kvx_comm but includes nothing of it" not in out:
            failures.append(f"an unused CMake link was not reported:\n{out}")

    code, out = run(os.path.join(HERE, "..", ".."))
    if code != 0:
        failures.append(f"the tree itself fails the check:\n{out}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
