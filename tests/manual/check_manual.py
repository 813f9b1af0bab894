#!/usr/bin/env python3
"""Reads the built user manual as a reader would and checks that it is whole.

  check_manual.py <manual.pdf> <manual source .md> <shots folder>

- it opens as a PDF, has its title, and every chapter of the source is in the outline and opens a page of its own
  after the title page and the contents (so a manual cut short, or an empty one, fails);
- every picture the source shows is embedded, pixel for pixel as quarel-manual-shots rendered it, printed at
  250 pixels per inch or finer, and every picture that shows the top bar shows the name of the factory preset whose
  values quarel-manual-shots set for it (figures.txt records both);
- every name the faceplate shows for its controls and keys (faceplate-names.txt), and every key of the top bar and
  row of the main menu (menu-names.txt), both written by quarel-manual-shots from the real editor, appears in the
  text: a control added or renamed in the code fails here until the manual explains it;
- every font the PDF uses is embedded, so that it reads the same on every viewer and printer;
- the parameter reference lists every parameter the plug-in reports to a host, under the host's name, with the
  range, unit, default and step the processor gives (parameters.txt, written by quarel-manual-shots), every unit in
  the Unit column and frequencies in hertz, as its heading says;
- the latency table gives, for every PHASE and OS setting at 44.1, 48 and 96 kHz, the latency the built processor
  reports when prepared in that setting (figures.txt, measured by quarel-manual-shots), and the linear-phase picture
  shows the table's latency: the latency line the editor drew in it (figures.txt) is the table's, as the screen
  writes it, and the text quotes it;
- no number is parted from its unit at the end of a line (the text as poppler's pdftotext reads it);
- every page but the title page, the contents and the last page of a chapter is filled at least three quarters
  down (the pages as poppler's pdftoppm renders them).
"""

import glob
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest

from PIL import Image
from pypdf import PdfReader
from pypdf.generic import ContentStream

PDF, SOURCE, SHOTS = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)


def words_present(text, name):
    """The name as a whole (not inside a longer word), with any run of white space between its words."""
    pattern = r"(?<![A-Za-z0-9])" + r"\s+".join(re.escape(w) for w in name.split()) + r"(?![A-Za-z0-9])"
    return re.search(pattern, text) is not None


def flat(text):
    """The text with every run of white space as one space."""
    return " ".join(text.split())


def fonts_of(reader):
    """(name, embedded) of every font that a page, or a form or pattern a page draws, refers to."""
    found = {}

    def resolved(obj):
        return obj.get_object() if obj is not None else {}

    def visit(resources, seen):
        resources = resolved(resources)
        for font in resolved(resources.get("/Font")).values():
            font = font.get_object()
            descendants = font.get("/DescendantFonts")
            for f in [font] + ([d.get_object() for d in descendants] if descendants else []):
                descriptor = f.get("/FontDescriptor")
                descriptor = descriptor.get_object() if descriptor is not None else {}
                embedded = any(k in descriptor for k in ("/FontFile", "/FontFile2", "/FontFile3"))
                if f.get("/Subtype") != "/Type0":
                    found[str(f.get("/BaseFont"))] = found.get(str(f.get("/BaseFont")), True) and embedded
        for key in ("/XObject", "/Pattern"):
            for obj in resolved(resources.get(key)).values():
                obj = obj.get_object()
                if id(obj) not in seen and obj.get("/Resources") is not None:
                    seen.add(id(obj))
                    visit(obj["/Resources"], seen)

    for page in reader.pages:
        visit(page.get("/Resources"), set())
    return found


def figures_of(path):
    """{key: text} of the key=text lines of figures.txt."""
    with open(path, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def latency_figures(path):
    """{(phase, os, rate): text} of the latency lines of figures.txt, e.g. ("natural", "2x", "48000")."""
    figures = {}
    for key, text in figures_of(path).items():
        match = re.fullmatch(r"(natural|linear)-(\dx)-(\d+)", key)
        if match:
            figures[match.group(1, 2, 3)] = text
    return figures


def screen_latency_text(samples, rate):
    """A latency as the editor's screen writes it: milliseconds with one decimal below 10, whole from 10."""
    ms = samples * 1000.0 / rate
    return f"{math.floor(ms * 10 + 0.5) / 10:.1f} ms" if ms < 10 else f"{math.floor(ms + 0.5)} ms"


# A picture is rendered at least this fine for the size it prints at, so that it prints sharp.
MIN_PIXELS_PER_INCH = 250

# The units a number may carry in the text; pdftotext ends a line inside a block with one line break.
NUMBER_PARTED_FROM_UNIT = re.compile(r"\S*\d *\n(?:kHz|Hz|dB|ms|s|%|samples?|MiB|GiB|KiB|MB|KB)(?!\w)")

# The text frame of a page: 18 mm from the top edge, 20 mm from the bottom edge (where the footer starts).
FRAME_TOP_MM, FRAME_BOTTOM_MM, PAGE_HEIGHT_MM = 18, 20, 297


def filled_shares(pdf):
    """How far down its text frame each page is filled: from the frame's top to the lowest row holding text, a
    picture or a table, as a share of the frame's height."""
    shares = []
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["pdftoppm", "-r", "30", "-gray", pdf, os.path.join(folder, "page")], check=True)
        for path in sorted(glob.glob(os.path.join(folder, "page-*.pgm"))):
            page = Image.open(path)
            width, height = page.size
            top = round(height * FRAME_TOP_MM / PAGE_HEIGHT_MM)
            bottom = round(height * (1 - FRAME_BOTTOM_MM / PAGE_HEIGHT_MM))
            inked = [y for y in range(top, bottom) if page.crop((0, y, width, y + 1)).getextrema()[0] < 235]
            shares.append((max(inked, default=top) - top) / (bottom - top))
    return shares


def image_placements(reader):
    """(page number, picture width in pixels, printed width in points) of every image drawn on every page, from the
    transformation in force where the page draws it."""
    found = []
    for number, page in enumerate(reader.pages, 1):
        xobjects = (page.get("/Resources") or {}).get("/XObject") or {}
        ctm, saved = [1, 0, 0, 1, 0, 0], []
        for operands, operator in ContentStream(page.get_contents(), reader).operations:
            if operator == b"q":
                saved.append(ctm)
            elif operator == b"Q":
                ctm = saved.pop()
            elif operator == b"cm":
                a, b, c, d, e, f = (float(x) for x in operands)
                A, B, C, D, E, F = ctm
                ctm = [a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F]
            elif operator == b"Do" and operands[0] in xobjects:
                image = xobjects[operands[0]].get_object()
                if image.get("/Subtype") == "/Image":
                    found.append((number, int(image["/Width"]), math.hypot(ctm[0], ctm[1])))
    return found


def embedded_images(reader):
    """(width, height, RGB bytes) of every image on every page."""
    found = []
    for page in reader.pages:
        resources = page.get("/Resources") or {}
        xobjects = resources.get("/XObject") or {}
        for ref in xobjects.values():
            obj = ref.get_object()
            if obj.get("/Subtype") != "/Image":
                continue
            found.append((int(obj["/Width"]), int(obj["/Height"]), obj.get_data()))
    return found


class UserManual(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.reader = PdfReader(PDF)
        cls.text = "\n".join(page.extract_text() or "" for page in cls.reader.pages)
        # Tables, paths and values are set with non-breaking spaces; the reader compares plain ones.
        cls.text = cls.text.replace("\u00a0", " ")
        with open(SOURCE, encoding="utf-8") as f:
            cls.source = f.read()

    def lines_of(self, name):
        with open(os.path.join(SHOTS, name), encoding="utf-8") as f:
            return [line.strip() for line in f if line.strip()]

    def test_every_chapter_starts_a_page_and_is_in_the_outline(self):
        chapters = re.findall(r"^# (.+)$", self.source, re.MULTILINE)
        self.assertGreaterEqual(len(chapters), 10, "the source lost its chapters")
        self.assertGreaterEqual(len(self.reader.pages), len(chapters) + 2, "a title page, the contents, a page per chapter")
        self.assertLessEqual(len(self.reader.pages), 80, "runaway layout")
        self.assertIn("User Manual", self.reader.metadata.title)
        top_level = [entry for entry in self.reader.outline if not isinstance(entry, list)]
        self.assertEqual([entry.title for entry in top_level], chapters)
        for entry in top_level:
            with self.subTest(chapter=entry.title):
                page = self.reader.pages[self.reader.get_destination_page_number(entry)]
                # The running footer is drawn first; the chapter's title opens the text.
                self.assertIn(entry.title, page.extract_text().splitlines()[:4])

    def test_every_picture_is_embedded_as_rendered(self):
        shown = ["editor.png"] + re.findall(r"^!\[[^\]]*\]\(([^)]+\.png)\)", self.source, re.MULTILINE)
        self.assertGreaterEqual(len(set(shown)), 8, "the manual shows too few pictures of the editor")
        images = embedded_images(self.reader)
        for name in sorted(set(shown)):
            with self.subTest(picture=name):
                rendered = Image.open(os.path.join(SHOTS, name)).convert("RGB")
                same_size = [data for w, h, data in images if (w, h) == rendered.size]
                self.assertTrue(same_size, f"{name} ({rendered.size}) is not in the PDF")
                pixels = rendered.tobytes()
                self.assertTrue(any(data == pixels for data in same_size), f"{name} is in the PDF with other pixels")

    def test_every_picture_is_printed_no_coarser_than_it_was_rendered_for(self):
        placements = image_placements(self.reader)
        self.assertGreaterEqual(len(placements), 8, "the manual shows too few pictures")
        for page, pixels, points in placements:
            with self.subTest(page=page, width=pixels):
                self.assertGreaterEqual(pixels / (points / 72), MIN_PIXELS_PER_INCH,
                                        f"a picture on page {page} prints at {pixels / (points / 72):.0f} pixels per inch")

    def test_every_picture_names_the_preset_whose_values_it_shows(self):
        figures = figures_of(os.path.join(SHOTS, "figures.txt"))
        shown = {key[len("top-bar-"):]: name for key, name in figures.items() if key.startswith("top-bar-")}
        self.assertIn("editor", shown, "the pictures' top-bar names were not recorded")
        for picture, name in sorted(shown.items()):
            with self.subTest(picture=picture):
                self.assertEqual(name, figures.get(f"preset-{picture}"),
                                 f"{picture}.png names {name!r} in its top bar over another setting")

    def test_every_response_plot_is_drawn_with_its_axes_and_key(self):
        plots = re.findall(r"^!\[[^\]]*\]\(([^)]+\.plot)\)", self.source, re.MULTILINE)
        self.assertGreaterEqual(len(plots), 4, "the bell, the shelf, HPF and LPF")
        self.assertGreaterEqual(self.text.count("Frequency (Hz)"), len(plots))
        self.assertGreaterEqual(self.text.count("Level (dB)"), len(plots))
        for name in plots:
            with open(os.path.join(SHOTS, name), encoding="utf-8") as f:
                curves = [line.strip()[len("curve="):] for line in f if line.startswith("curve=")]
            with self.subTest(plot=name):
                self.assertTrue(curves, f"{name} has no curves")
                for curve in curves:
                    self.assertTrue(flat(curve) in flat(self.text), f"{name}: the key does not name {curve!r}")

    def test_every_control_name_is_explained(self):
        for file in ("faceplate-names.txt", "menu-names.txt"):
            names = self.lines_of(file)
            self.assertGreater(len(names), 10, f"{file} is nearly empty")
            for name in names:
                with self.subTest(file=file, name=name):
                    self.assertTrue(words_present(self.text, name), f"the manual never names {name!r}")

    def test_every_font_is_embedded(self):
        fonts = fonts_of(self.reader)
        self.assertTrue(fonts, "the PDF names no fonts")
        self.assertEqual([name for name, embedded in sorted(fonts.items()) if not embedded], [],
                         "fonts the PDF uses without carrying them")

    def test_every_parameter_the_host_sees_is_in_the_reference(self):
        rows = [line.split("\t") for line in self.lines_of("parameters.txt")]
        self.assertEqual(len(rows), 61, "parameters.txt does not list the plug-in's 61 parameters")
        self.assertTrue(all(len(row) == 5 for row in rows), "parameters.txt rows are name, range, unit, default, step")
        chapter = flat(self.text[self.text.rindex("Parameter reference"):])
        for row in rows:
            with self.subTest(parameter=row[0]):
                # The reader reads a table row by row, cell by cell: a row is its cells in order.
                self.assertTrue(flat(" ".join(row)) in chapter, f"the reference has no row {row}")

    def test_the_parameter_table_keeps_every_unit_in_its_column(self):
        # The reference's heading promises a column of its own for every unit and frequencies in hertz throughout.
        unit_word = re.compile(r"(?<![A-Za-z])(kHz|Hz|dB|%|ms|s)(?![A-Za-z])")
        for name, values, unit, default, _ in (line.split("\t") for line in self.lines_of("parameters.txt")):
            with self.subTest(parameter=name):
                for cell in (values, default):
                    self.assertIsNone(unit_word.search(cell), f"{name}: a unit inside {cell!r}")
                if re.search(r"(Freq|HPF|LPF)$", name):
                    self.assertEqual(unit, "Hz", f"{name} is a frequency")

    def test_the_latency_table_gives_what_the_processor_reports(self):
        figures = latency_figures(os.path.join(SHOTS, "figures.txt"))
        phases, oversampling, rates = ("natural", "linear"), ("1x", "2x", "4x"), ("44100", "48000", "96000")
        self.assertEqual(set(figures), {(p, o, r) for p in phases for o in oversampling for r in rates},
                         "figures.txt lacks a PHASE, OS and rate setting")
        text = flat(self.text)
        for phase in phases:
            for os_choice in oversampling:
                with self.subTest(phase=phase, os=os_choice):
                    setting = f"{phase.upper()}, OS {os_choice}"
                    row = flat(" ".join([setting] + [figures[(phase, os_choice, rate)] for rate in rates]))
                    self.assertTrue(row in text, f"the latency table has no row {row!r}")

    def test_the_linear_phase_picture_shows_the_latency_of_the_table(self):
        drawn = flat(figures_of(os.path.join(SHOTS, "figures.txt"))["screen-ms-linear-latency"])
        row = re.search(r"LINEAR, OS 1x \d+ samples? \([^)]*\) (\d+) samples?", flat(self.text))
        self.assertIsNotNone(row, "the latency table has no LINEAR, OS 1x row")
        self.assertEqual(drawn, "LINEAR · " + screen_latency_text(int(row.group(1)), 48000),
                         "the picture's latency line is not the table's latency at 48 kHz")
        self.assertIn(drawn, flat(self.text), "the text does not quote the picture's latency line")

    def test_no_number_is_parted_from_its_unit(self):
        text = subprocess.run(["pdftotext", PDF, "-"], check=True, capture_output=True, text=True).stdout
        self.assertEqual(NUMBER_PARTED_FROM_UNIT.findall(text.replace("\u00a0", " ")), [])

    def test_every_page_but_a_chapter_end_is_filled(self):
        starts = {self.reader.get_destination_page_number(entry) for entry in self.reader.outline
                  if not isinstance(entry, list)}
        last = len(self.reader.pages) - 1
        spared = {page - 1 for page in starts} | {0, last}
        shares = filled_shares(PDF)
        self.assertEqual(len(shares), len(self.reader.pages))
        for page, share in enumerate(shares):
            if page not in spared:
                with self.subTest(page=page + 1):
                    self.assertGreaterEqual(share, 0.75, f"page {page + 1} is filled only {share:.0%} down")

    def test_the_paths_a_user_needs_are_given(self):
        for path in ("~/.vst3/QUAREL EQ.vst3", "~/.clap/QUAREL EQ.clap", "~/.config/Vesk DSP/QUAREL EQ/",
                     "QUAREL-User-Manual.pdf", "quarel.log", "./build.sh"):
            with self.subTest(path=path):
                self.assertTrue(words_present(self.text, path) or path in self.text, path)


if __name__ == "__main__":
    if PDF is None:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
