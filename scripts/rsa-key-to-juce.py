#!/usr/bin/env python3
"""Prints an RSA key made by openssl in JUCE's text form, "exponent,modulus" in hexadecimal.

    scripts/rsa-key-to-juce.py public.pem            -> the public half (e,n), for quarel-sign mask
    scripts/rsa-key-to-juce.py --private private.pem -> the private half (d,n), for quarel-sign sign
"""
import re
import subprocess
import sys


def field(text, name):
    match = re.search(r"^" + name + r":\s*\n((?:\s+[0-9a-f:]+\n)+)", text, re.M)
    if not match:
        raise SystemExit("no " + name + " in the key")
    return int(re.sub(r"[\s:]", "", match.group(1)), 16)


def main():
    private = "--private" in sys.argv
    path = [a for a in sys.argv[1:] if a != "--private"][0]
    args = ["openssl", "pkey", "-in", path, "-noout", "-text"] + ([] if private else ["-pubin"])
    text = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    modulus = field(text, "modulus" if private else "Modulus")
    if private:
        first = field(text, "privateExponent")
    else:
        first = int(re.search(r"Exponent: (\d+)", text).group(1))
    print("%x,%x" % (first, modulus))


if __name__ == "__main__":
    main()
