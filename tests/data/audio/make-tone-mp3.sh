#!/bin/sh
# Makes tone.mp3: 1.5 s of a 1 kHz sine at 44.1 kHz, mono, encoded once with Debian's lame (apt-get install lame).
set -e
cd "$(dirname "$0")"
wav=$(mktemp --suffix=.wav)
python3 - "$wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(16000 * math.sin(2 * math.pi * 1000 * n / 44100))) for n in range(66150)))
PY
lame --quiet -b 64 -m m "$wav" tone.mp3
rm -f "$wav"
