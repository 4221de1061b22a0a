#!/usr/bin/env bash
# Installs every Debian package the tree needs. Idempotent; silent when all is present.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build ccache pkg-config g++ clang lld python3
  # foundation and configuration
  libssl-dev zlib1g-dev libminizip-dev libpcre2-dev libfmt-dev
  libboost-dev libboost-stacktrace-dev libboost-system-dev
  nlohmann-json3-dev libxml2-dev libxslt1-dev libsystemd-dev
  # proxy detection: desktop settings, and the engine of proxy auto-config scripts
  libproxy-dev duktape-dev
  # user interface (Qt 6 Widgets); Xvfb for screenshots
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev libxcb1-dev xvfb x11-utils xauth imagemagick
  # QUIC transport library (ngtcp2 on GnuTLS)
  libngtcp2-dev libngtcp2-crypto-gnutls-dev libgnutls28-dev
  # ngtcp2's own example programs: the QUIC benchmark's reference
  ngtcp2-client ngtcp2-server
  # camera capture library: V4L2, libyuv, TurboJPEG
  libv4l-dev libyuv-dev libturbojpeg0-dev
  # widget kit: HTML, sound files and playback, fonts for text metrics
  libgumbo-dev liblitehtml-dev libsndfile1-dev libpulse-dev pulseaudio pulseaudio-utils
  fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev dbus python3-dbus python3-gi openssl
  # a real HTTP proxy for the proxy manager's tests
  squid
  # the WebSocket peer of the network layer's tests
  python3-websockets
  # the SOAP test peer
  python3-aiohttp
  # IANA time zones of the web services
  libhowardhinnant-date-dev tzdata
  # the desktop's opener of web pages (help and account pages)
  xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
