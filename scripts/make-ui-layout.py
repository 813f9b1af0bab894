#!/usr/bin/env python3
"""Writes the faceplate layout twice from one table: resources/skin/ui_layout.json (the embedded
resource) and src/editor/BuiltInSkinLayout.cpp (the compact copy used when the resource is missing).

Bands 1 to 3 are band 0 moved right by 144 units per band. The built-in copy has smaller knobs
(radius / 1.08, box = centre +- 1.3 radius, no shadow box) and its own lamp boxes.

Run from the repository root: scripts/make-ui-layout.py
"""
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
RESOURCE = ROOT / "resources" / "skin" / "ui_layout.json"
BUILT_IN = ROOT / "src" / "editor" / "BuiltInSkinLayout.cpp"

BAND_SPACING = 144
KNOB_SHRINK = 1.08
KNOB_BOX = 1.3

# name: kind, centre, radius, box, shadowBox (knobs), built-in radius and box (lamps only)
BAND0 = [
    ("in", "lamp", [273, 319], 13, [260, 310, 286, 328], None, 9, [264, 314.5, 282, 323.5]),
    ("type0", "lamp", [306, 319], 14, [292, 309, 320, 329], None, 12.5, [293.5, 312.5, 318.5, 325.5]),
    ("type1", "lamp", [332, 319], 14, [318, 309, 346, 329], None, 12.5, [319.5, 312.5, 344.5, 325.5]),
    ("solo", "lamp", [365, 319], 13, [352, 310, 378, 328], None, 9, [356, 314.5, 374, 323.5]),
    ("gain", "knob", [319, 379], 24.84, [286, 347, 351, 412], [229, 314, 394, 457], None, None),
    ("bw", "knob", [319, 473], 18.36, [295, 450, 342, 497], [252, 425, 374, 530], None, None),
    ("freq", "knob", [319, 559], 22.68, [289, 530, 348, 589], [237, 500, 387, 630], None, None),
]

OTHERS = [
    ("hpf", "knob", [884, 361], 21.6, [855, 334, 911, 390], [806, 304, 949, 428], None, None),
    ("lpf", "knob", [986, 361], 21.6, [957, 334, 1013, 390], [908, 304, 1051, 428], None, None),
    ("drive", "knob", [873, 517], 22.68, [843, 488, 902, 547], [791, 458, 941, 588], None, None),
    ("level", "knob", [975, 517], 22.68, [945, 488, 1004, 547], [893, 458, 1043, 588], None, None),
    ("iron0", "lamp", [900, 593], 21, [879, 583, 921, 603], None, 19.5, [880.5, 586, 919.5, 600]),
    ("iron1", "lamp", [940, 593], 21, [919, 583, 961, 603], None, 19.5, [920.5, 586, 959.5, 600]),
    ("iron2", "lamp", [980, 593], 21, [959, 583, 1001, 603], None, 19.5, [960.5, 586, 999.5, 600]),
    ("chan0", "lamp", [471, 263], 22, [449, 252, 493, 274], None, 20.5, [450.5, 255, 491.5, 271]),
    ("chan1", "lamp", [513, 263], 22, [491, 252, 535, 274], None, 20.5, [492.5, 255, 533.5, 271]),
    ("chan2", "lamp", [555, 263], 22, [533, 252, 577, 274], None, 20.5, [534.5, 255, 575.5, 271]),
    ("chan3", "lamp", [597, 263], 22, [575, 252, 619, 274], None, 20.5, [576.5, 255, 617.5, 271]),
    ("chan4", "lamp", [639, 263], 22, [617, 252, 661, 274], None, 20.5, [618.5, 255, 659.5, 271]),
    ("listen0", "lamp", [761, 263], 20, [741, 252, 781, 274], None, 18.5, [742.5, 255, 779.5, 271]),
    ("listen1", "lamp", [799, 263], 20, [779, 252, 819, 274], None, 18.5, [780.5, 255, 817.5, 271]),
    ("eqin", "lamp", [128, 375], 14, [114, 361, 142, 389], None, 9, [119, 366, 137, 384]),
    ("autogain", "lamp", [96, 436], 14, [82, 427, 110, 445], None, 10, [86, 431, 106, 441]),
    ("delta", "lamp", [140, 436], 14, [126, 427, 154, 445], None, 10, [130, 431, 150, 441]),
    ("match", "lamp", [184, 436], 14, [170, 427, 198, 445], None, 10, [174, 431, 194, 441]),
    ("step0", "lamp", [130, 479], 18, [112, 467, 148, 491], None, 16.5, [113.5, 470, 146.5, 488]),
    ("step1", "lamp", [164, 479], 18, [146, 467, 182, 491], None, 16.5, [147.5, 470, 180.5, 488]),
    ("step2", "lamp", [198, 479], 18, [180, 467, 216, 491], None, 16.5, [181.5, 470, 214.5, 488]),
    ("phase0", "lamp", [138.5, 507], 26.5, [112, 495, 165, 519], None, 25, [113.5, 498, 163.5, 516]),
    ("phase1", "lamp", [189.5, 507], 26.5, [163, 495, 216, 519], None, 25, [164.5, 498, 214.5, 516]),
    ("learn0", "lamp", [130, 535], 18, [112, 523, 148, 547], None, 16.5, [113.5, 526, 146.5, 544]),
    ("learn1", "lamp", [164, 535], 18, [146, 523, 182, 547], None, 16.5, [147.5, 526, 180.5, 544]),
    ("learn2", "lamp", [198, 535], 18, [180, 523, 216, 547], None, 16.5, [181.5, 526, 214.5, 544]),
    ("truegain", "screen", [866, 32], 34, [832, 26, 900, 38], None, None, None),
    ("mix", "screen", [650, 189], 38, [612, 183, 688, 195], None, None, None),
    ("matchamt", "screen", [742, 189], 48, [694, 183, 790, 195], None, None, None),
    ("gainstep", "screen", [848, 189], 52, [796, 183, 900, 195], None, None, None),
]

FRAMES = {"knob": 128, "lamp": 2, "screen": 2}


def tidy(value):
    """Whole numbers as JSON integers, the rest rounded away from float noise."""
    if isinstance(value, list):
        return [tidy(v) for v in value]
    value = round(float(value), 6)
    return int(value) if value == int(value) else value


def moved(rect, dx):
    return [rect[0] + dx, rect[1], rect[2] + dx, rect[3]] if len(rect) == 4 else [rect[0] + dx, rect[1]]


def parts_table():
    rows = []
    for band in range(4):
        dx = BAND_SPACING * band
        for name, kind, centre, radius, box, shadow, small_r, small_box in BAND0:
            rows.append((f"b{band}_{name}", kind, moved(centre, dx), radius, moved(box, dx),
                         moved(shadow, dx) if shadow else None, small_r,
                         moved(small_box, dx) if small_box else None))
    return rows + OTHERS


def part(row, built_in):
    name, kind, centre, radius, box, shadow, small_r, small_box = row
    entry = {"kind": kind, "frames": FRAMES[kind], "centre": tidy(centre)}
    if built_in and kind == "knob":
        r = radius / KNOB_SHRINK
        entry["radius"] = tidy(r)
        entry["box"] = tidy([centre[0] - KNOB_BOX * r, centre[1] - KNOB_BOX * r,
                             centre[0] + KNOB_BOX * r, centre[1] + KNOB_BOX * r])
    elif built_in and kind == "lamp":
        entry["radius"] = tidy(small_r)
        entry["box"] = tidy(small_box)
    else:
        entry["radius"] = tidy(radius)
        if shadow:
            entry["shadowBox"] = tidy(shadow)
        entry["box"] = tidy(box)
    return entry


def document(built_in):
    return {
        "size": [1100, 630],
        "doors": [[44, 5, 1056, 225], [44, 235, 1056, 625]],
        "screen": {"rect": [102, 21, 998, 199], "plot": [118, 902], "f": [20, 20000],
                   "db": 12, "dbPx": 74, "mid": 110, "meters": [924, 41, 189]},
        "sections": {"bands": [[252, 293, 386, 613], [396, 293, 530, 613],
                               [540, 293, 674, 613], [684, 293, 818, 613]],
                     "filter": [832, 293, 1038, 443], "output": [832, 457, 1016, 613]},
        "brand": [82, 297],
        "parts": {row[0]: part(row, built_in) for row in parts_table()},
    }


def main():
    RESOURCE.parent.mkdir(parents=True, exist_ok=True)
    RESOURCE.write_text(json.dumps(document(False), indent=2) + "\n", encoding="utf-8")

    compact = json.dumps(document(True), separators=(",", ":"))
    BUILT_IN.write_text(
        "// Written by scripts/make-ui-layout.py: edit the table there, not this file.\n"
        '#include "SkinLayout.h"\n\n'
        "const char* builtInSkinLayout()\n{\n"
        f'    return R"json({compact})json";\n'
        "}\n", encoding="utf-8")


if __name__ == "__main__":
    main()
