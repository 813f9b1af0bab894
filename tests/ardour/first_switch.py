#!/usr/bin/env python3
"""QUAREL EQ in Ardour, which takes a new latency while it plays and never restarts the plug-in: the first
OVERSAMPLING or PHASE change of an instance must be as short as the later ones (no wait for a restart that
never comes). Runs Ardour headless (ardour-lua with its dummy backend) on the built VST3, records what the
plug-in plays and measures the silence each change leaves. Exits 77 (skipped) where Ardour is not installed."""

import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SKIPPED = 77


def read_float_wav(path):
    data = open(path, "rb").read()
    pos, rate = 12, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            tag, _, rate, _, _, bits = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
            if bits != 32 or tag not in (3, 0xFFFE):
                raise ValueError("not a 32-bit float WAV: %s" % path)
        elif chunk == b"data":
            samples = data[pos + 8:pos + 8 + size]
            return rate, struct.unpack("<%df" % (len(samples) // 4), samples)
        pos += 8 + size + (size & 1)
    raise ValueError("no audio in %s" % path)


def silences(samples, rate, shortest_ms=0.25):
    """(start in s, length in ms) of each run below -80 dBFS."""
    found, run, start = [], 0, 0
    for i, x in enumerate(samples):
        if abs(x) < 1e-4:
            start = i if run == 0 else start
            run += 1
            continue
        if run * 1000.0 / rate >= shortest_ms:
            found.append((start / rate, run * 1000.0 / rate))
        run = 0
    return found


def main():
    lua = next((p for p in (shutil.which("ardour8-lua"), shutil.which("ardour7-lua")) if p), None)
    scanner = sorted(glob.glob("/usr/lib/ardour*/ardour-vst3-scanner"))
    if lua is None or not scanner:
        print("Ardour is not installed: skipped")
        return SKIPPED
    bundle = os.path.realpath(sys.argv[1])
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "switches.lua")

    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home)
        installed = os.path.join(home, ".vst3", os.path.basename(bundle))
        shutil.copytree(bundle, installed)
        library_path = os.path.dirname(scanner[-1])
        subprocess.run([scanner[-1], installed], env=dict(env, LD_LIBRARY_PATH=library_path), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        session = os.path.join(home, "session")
        # The plug-in's toolkit opens an X display; without one it would try ":0.0", which may be anyone's.
        display = [] if os.environ.get("DISPLAY") else ["xvfb-run", "-a"]
        run = subprocess.run(display + [lua, script, session], env=env, capture_output=True, text=True, timeout=180)
        print(run.stdout[-3000:])
        if run.returncode != 0:
            print(run.stderr[-3000:])
            print("ardour-lua failed: %d" % run.returncode)
            return 1

        switches = [line.split() for line in run.stdout.splitlines() if line.startswith("switch ")]
        takes = {k: sorted(glob.glob(os.path.join(session, "interchange", "*", "audiofiles", "*rec%d*L.wav" % k)))
                 for k in (1, 2)}
        if len(switches) != 10 or not all(takes.values()):
            print("Ardour did not play the switches or record them")
            return 1
        gaps = {}
        for k in (1, 2):
            rate, left = read_float_wav(takes[k][-1])
            gaps[k] = silences(left, rate)
        log = open(os.path.join(home, ".config", "Vesk DSP", "QUAREL EQ", "logs", "quarel.log")).read()
        prepares = log.count("Prepared ")

    # The silence each change leaves on its instance's recording: the longest run in the second after it.
    print("| instance | change | longest silence (ms) |\n|---|---|---|")
    results, seen = [], set()
    for instance, what, at in ((int(s[1]), s[2], float(s[3])) for s in switches):
        ms = max([length for start, length in gaps[instance] if at - 0.05 <= start < at + 0.95] or [0.0])
        first = instance not in seen
        seen.add(instance)
        results.append((instance, what, first, ms))
        print("| %d | %s%s | %.1f |" % (instance, what, " (its first change)" if first else "", ms))
    print("prepares: %d" % prepares)

    failures = []
    if prepares != 2:
        failures.append("Ardour prepared the two instances %d times; it never restarts them" % prepares)
    for instance, what, first, ms in results:
        later = [m for i, w, f, m in results if i == instance and w == what and not f]
        if first and later and ms > max(later) + 5.0:
            failures.append("instance %d's first %s change left %.1f ms of silence, later ones %s"
                            % (instance, what, ms, ", ".join("%.1f" % m for m in later)))
        if ms > 50.0:
            failures.append("instance %d's %s change left %.1f ms of silence" % (instance, what, ms))
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
