#!/usr/bin/env bash
# Installs the packages the build needs, builds the plug-ins (Release) and the user manual, and installs them for this user.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

# The build folder and the compiler cache are shared with ./test.sh (same folder, same options): its Release
# pass then compiles only the tests.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
scripts/configure-release.sh
cmake --build build-release --parallel "$(nproc)" --target QuarelEQ_VST3 QuarelEQ_CLAP quarel-manual \
    quarel-bench quarel-design-bench quarel-ui-bench quarel-sign

vst3="build-release/QuarelEQ_artefacts/Release/VST3/QUAREL EQ.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/QUAREL EQ.vst3"
cp -r "$vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/QUAREL EQ.vst3"

clap="build-release/QUAREL EQ.clap"
if [ -f "$clap" ]; then
    mkdir -p "$HOME/.clap"
    # A new file moved over the old one: a host that has the old one loaded keeps reading it unharmed.
    cp "$clap" "$HOME/.clap/.QUAREL EQ.clap.new"
    mv -f "$HOME/.clap/.QUAREL EQ.clap.new" "$HOME/.clap/QUAREL EQ.clap"
    echo "Installed $HOME/.clap/QUAREL EQ.clap"
fi

# The editor's MANUAL key looks here first: the user's data folder ($XDG_DATA_HOME when absolute).
data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
manual_dir="$data_home/Vesk DSP/QUAREL"
mkdir -p "$manual_dir"
cp build-release/manual/QUAREL-User-Manual.pdf "$manual_dir/"
echo "Installed $manual_dir/QUAREL-User-Manual.pdf"
