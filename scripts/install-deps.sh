#!/usr/bin/env bash
# Installs every Debian 12 package the build and the tests need, when it is missing.
# --tests adds what only the tests use: Ardour, a host that the tests drive headless, and openssl, which makes the
# certificate of the online tests' https server.
# --fuzz adds clang and its fuzzer runtime for scripts/fuzz.sh.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source
    libgtest-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libcurl4-gnutls-dev ca-certificates libfreetype-dev libfontconfig-dev libasound2-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    xvfb xauth python3 fonts-dejavu-core fonts-wqy-microhei fonts-symbola
    libfftw3-dev
    python3-reportlab python3-pypdf poppler-utils
)

case "${1:-}" in
    --tests) packages+=(ardour openssl) ;;
    --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
