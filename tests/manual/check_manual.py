#!/usr/bin/env python3
"""Reads the built user manual as a reader would and checks that it is whole.

  check_manual.py <manual.pdf> <manual source .md> <shots folder>

- it opens as a PDF, has its title, and every chapter of the source is in the outline and opens a page of its own
  after the title page and the contents (so a manual cut short, or an empty one, fails);
- every picture the source shows is embedded, pixel for pixel as quarel-manual-shots rendered it;
- every name the faceplate shows for its controls and keys (faceplate-names.txt), and every key of the top bar and
  row of the main menu (menu-names.txt), both written by quarel-manual-shots from the real editor, appears in the
  text: a control added or renamed in the code fails here until the manual explains it.
"""

import io
import os
import re
import sys
import unittest

from PIL import Image
from pypdf import PdfReader

PDF, SOURCE, SHOTS = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)


def words_present(text, name):
    """The name as a whole (not inside a longer word), with any run of white space between its words."""
    pattern = r"(?<![A-Za-z0-9])" + r"\s+".join(re.escape(w) for w in name.split()) + r"(?![A-Za-z0-9])"
    return re.search(pattern, text) is not None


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
        shown = ["editor.png"] + re.findall(r"^!\[[^\]]*\]\(([^)]+)\)", self.source, re.MULTILINE)
        self.assertGreaterEqual(len(set(shown)), 8, "the manual shows too few pictures of the editor")
        images = embedded_images(self.reader)
        for name in sorted(set(shown)):
            with self.subTest(picture=name):
                rendered = Image.open(os.path.join(SHOTS, name)).convert("RGB")
                same_size = [data for w, h, data in images if (w, h) == rendered.size]
                self.assertTrue(same_size, f"{name} ({rendered.size}) is not in the PDF")
                pixels = rendered.tobytes()
                self.assertTrue(any(data == pixels for data in same_size), f"{name} is in the PDF with other pixels")

    def test_every_control_name_is_explained(self):
        for file in ("faceplate-names.txt", "menu-names.txt"):
            names = self.lines_of(file)
            self.assertGreater(len(names), 10, f"{file} is nearly empty")
            for name in names:
                with self.subTest(file=file, name=name):
                    self.assertTrue(words_present(self.text, name), f"the manual never names {name!r}")

    def test_the_paths_a_user_needs_are_given(self):
        for path in ("~/.vst3/QUAREL EQ.vst3", "~/.clap/QUAREL EQ.clap", "~/.config/Vesk DSP/QUAREL EQ/",
                     "QUAREL-User-Manual.pdf", "quarel.log", "./build.sh"):
            with self.subTest(path=path):
                self.assertTrue(words_present(self.text, path) or path in self.text, path)


if __name__ == "__main__":
    if PDF is None:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
