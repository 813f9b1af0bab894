#!/usr/bin/env python3
"""Builds the QUAREL EQ user manual (PDF) from manual.md and the pictures rendered by quarel-manual-shots.

manual.md is a small subset of Markdown:
  # Chapter            (starts a new page; listed in the contents)
  ## Section / ### Topic
  plain paragraphs, separated by blank lines; **bold**, *italic* and `KEYS` inside them
  - bullet and 1. numbered items (a line starting with two spaces continues the item)
  | table | rows |     (the first row is the header; a |---| row under it is skipped)
  > a tip             (a shaded box)
  ![Caption](picture.png)          a picture of the shots folder, as wide as the text
  ![Caption](picture.png){50%}     the same at a share of the text width
  ![Caption](name.plot)            a response plot drawn from the data quarel-manual-shots wrote
  <<parameters>>                   the parameter reference, a table set from the shots folder's parameters.txt
  <<pagebreak>>

Every picture a page names must exist: a missing one stops the build, so the manual never ships a hole.
Pictures that follow each other directly stay together. A picture that no longer fits on a page lets the text after
it fill the page and opens the next one, unless a paragraph ending in a colon leads into it; such a paragraph, and a
heading, stays with what follows. Tables are set in columns as wide as their content asks and never leave a single
row alone on a page; text in `backticks` (paths, commands) never breaks inside, and a number never breaks from its
unit.
"""

import argparse
import html
from ast import literal_eval
import math
import os
import re
import sys

from reportlab.lib import colors
from reportlab.lib.enums import TA_CENTER
from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import mm
from reportlab.lib.utils import ImageReader
from reportlab.graphics import shapes
from reportlab.graphics.shapes import Drawing, Group, Line, PolyLine, Rect, String
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.platypus import (BaseDocTemplate, Frame, HRFlowable, Image, KeepTogether, ListFlowable, ListItem, PageBreak,
                                PageTemplate, Paragraph, Spacer, Table, TableStyle)
from reportlab.platypus.tableofcontents import TableOfContents

INK = colors.HexColor("#1d1b18")
MUTED = colors.HexColor("#6b6257")
ACCENT = colors.HexColor("#b8862f")
# Gold for small text: 5.6:1 on white, where small text needs 4.5:1 (ACCENT is 3.2:1, for rules and large text).
ACCENT_TEXT = "#8a5f17"
RULE = colors.HexColor("#d9cfbf")
TINT = colors.HexColor("#f6f0e4")

PAGE_W, PAGE_H = A4
MARGIN_X = 20 * mm
TEXT_W = PAGE_W - 2 * MARGIN_X


class Fonts:
    """Barlow for the text; the arrows and symbols Barlow lacks come from DejaVu Sans."""

    def __init__(self, font_dir, symbol_font):
        faces = {
            "Body": "Barlow-Regular.ttf",
            "BodySemi": "Barlow-SemiBold.ttf",
            "BodyBold": "Barlow-Bold.ttf",
            "Cond": "BarlowCondensed-SemiBold.ttf",
            "CondBold": "BarlowCondensed-Bold.ttf",
            "CondBlack": "BarlowCondensed-Black.ttf",
        }
        for name, file in faces.items():
            pdfmetrics.registerFont(TTFont(name, os.path.join(font_dir, file)))
        pdfmetrics.registerFont(TTFont("Symbols", symbol_font))
        # Drawings start in the text face too: no font but the embedded ones is named in the file.
        shapes.STATE_DEFAULTS["fontName"] = "Body"
        pdfmetrics.registerFontFamily("Body", normal="Body", bold="BodyBold", italic="Body", boldItalic="BodyBold")
        self.covered = set(TTFont("probe", os.path.join(font_dir, faces["Body"])).face.charToGlyph.keys())

    def markup(self, text):
        """Escaped text with every character Barlow lacks set in the symbol face."""
        out = []
        for ch in text:
            escaped = html.escape(ch, quote=False)
            out.append(escaped if ord(ch) in self.covered or ch.isspace() else f'<font name="Symbols">{escaped}</font>')
        return "".join(out)


def styles():
    base = dict(fontName="Body", fontSize=10, leading=14, textColor=INK)
    return {
        "body": ParagraphStyle("body", spaceAfter=6, **base),
        "cell": ParagraphStyle("cell", fontName="Body", fontSize=9, leading=12, textColor=INK),
        "cellSmall": ParagraphStyle("cellSmall", fontName="Body", fontSize=8.5, leading=10.5, textColor=INK),
        "cellHead": ParagraphStyle("cellHead", fontName="CondBold", fontSize=9.5, leading=12, textColor=colors.white),
        "item": ParagraphStyle("item", spaceAfter=2, **base),
        "tip": ParagraphStyle("tip", fontName="Body", fontSize=9.5, leading=13, textColor=INK),
        "caption": ParagraphStyle("caption", fontName="Cond", fontSize=9, leading=11, textColor=MUTED,
                                  alignment=TA_CENTER, spaceBefore=3, spaceAfter=10),
        "h1": ParagraphStyle("h1", fontName="CondBlack", fontSize=26, leading=30, textColor=INK, spaceAfter=12),
        "h2": ParagraphStyle("h2", fontName="CondBold", fontSize=16, leading=20, textColor=INK, spaceBefore=12,
                             spaceAfter=6),
        "h3": ParagraphStyle("h3", fontName="CondBold", fontSize=12.5, leading=16, textColor=colors.HexColor(ACCENT_TEXT),
                             spaceBefore=8, spaceAfter=3),
        "tocTitle": ParagraphStyle("tocTitle", fontName="CondBlack", fontSize=26, leading=28, textColor=INK, spaceAfter=4),
        "toc1": ParagraphStyle("toc1", fontName="CondBold", fontSize=11, leading=12.5, spaceBefore=0, textColor=INK),
        "toc2": ParagraphStyle("toc2", fontName="Body", fontSize=8.5, leading=9.2, leftIndent=14, textColor=INK),
        "title": ParagraphStyle("title", fontName="CondBlack", fontSize=46, leading=50, textColor=INK),
        "subtitle": ParagraphStyle("subtitle", fontName="CondBold", fontSize=15, leading=20, textColor=ACCENT),
        "titleNote": ParagraphStyle("titleNote", fontName="Body", fontSize=10, leading=14, textColor=MUTED),
    }


class ManualDoc(BaseDocTemplate):
    """Pages with a running footer; chapters and sections feed the contents."""

    def __init__(self, path, product, version, **kw):
        # The canvas starts in the text face, so that no font but the embedded ones is named in the file.
        super().__init__(path, pagesize=A4, leftMargin=MARGIN_X, rightMargin=MARGIN_X, topMargin=18 * mm,
                         bottomMargin=20 * mm, initialFontName="Body", title=f"{product} User Manual", author="Vesk DSP",
                         subject=f"{product} {version} user manual", **kw)
        self.product, self.version = product, version
        frame = Frame(self.leftMargin, self.bottomMargin, self.width, self.height, id="text")
        self.addPageTemplates([PageTemplate("title", [frame]),
                               PageTemplate("page", [frame], onPage=self.footer)])

    def footer(self, canvas, doc):
        canvas.saveState()
        canvas.setStrokeColor(RULE)
        canvas.line(MARGIN_X, 14 * mm, PAGE_W - MARGIN_X, 14 * mm)
        canvas.setFont("Cond", 8.5)
        canvas.setFillColor(MUTED)
        canvas.drawString(MARGIN_X, 10 * mm, f"{self.product} {self.version} · User Manual")
        canvas.drawRightString(PAGE_W - MARGIN_X, 10 * mm, str(doc.page))
        canvas.restoreState()

    def filterFlowables(self, flowables):
        """A floating figure that does not fit in what is left of the page lets the text after it come first: what
        fits whole, then one more piece whose start fits (it splits at the foot of the page). The figure's headings
        stay on this page with that text; its pictures follow it, at the top of the next page."""
        figure = flowables[0] if flowables else None
        if not isinstance(figure, Figure) or not figure.floats:
            return
        frame, canv = self.frame, self.canv
        width, room = frame._getAvailableWidth(), frame._y - frame._y1p
        if block_height(figure, canv, width) <= room:
            return
        room -= sum(block_height(f, canv, width) for f in figure.head)
        moved = 0
        while 1 + moved < len(flowables) and may_precede_a_figure(flowables[1 + moved]):
            following = flowables[1 + moved]
            height = block_height(following, canv, width)
            if height > room:
                moved += 1 if opening_height(following, canv, width) <= room else 0
                break
            room -= height
            moved += 1
        # Spacers alone do not fill a page.
        while moved and isinstance(flowables[moved], Spacer):
            moved -= 1
        if moved == 0:
            return
        text = flowables[1:1 + moved]
        if figure.head:
            text[0] = kept_with(figure.head, text[0])
        flowables[0:1 + moved] = text + [Figure([], figure.body)]

    def afterFlowable(self, flowable):
        level = getattr(flowable, "toc_level", None)
        if level is not None:
            key = f"h{id(flowable)}"
            self.canv.bookmarkPage(key)
            self.canv.addOutlineEntry(flowable.getPlainText(), key, level=level, closed=level > 0)
            self.notify("TOCEntry", (level, flowable.getPlainText(), self.page, key))


class Contents(TableOfContents):
    """The contents with dot leaders that start the same distance after every title and end the same distance
    before every page number, their dots spread evenly in between."""

    GAP = 5
    PITCH = 4.2

    def wrap(self, availWidth, availHeight):
        size = super().wrap(availWidth, availHeight)
        self.canv.drawTOCEntryEnd = lambda canvas, kind, label: self.entry_end(canvas, label, availWidth)
        return size

    def entry_end(self, canvas, label, width):
        page, level, key = label.split(",")
        style, number = self.getLevelStyle(int(level)), page
        x, y = canvas._curr_tx_info["cur_x"], canvas._curr_tx_info["cur_y"]
        number_x = width - pdfmetrics.stringWidth(number, style.fontName, style.fontSize)
        first, last = x + self.GAP, number_x - self.GAP
        gaps = int((last - first) / self.PITCH)
        canvas.saveState()
        canvas.setFillColor(style.textColor)
        for i in range(gaps + 1 if gaps > 0 else 0):
            canvas.circle(first + i * (last - first) / gaps, y + 1.2, 0.45, stroke=0, fill=1)
        canvas.setFont(style.fontName, style.fontSize)
        canvas.drawString(number_x, y, number)
        canvas.restoreState()
        key = literal_eval(key)
        if key:
            canvas.linkRect("", key, (number_x, y, width, y + style.leading), relative=1)


def sized_image(path, width, max_height):
    """The picture at width (kept in proportion), or smaller when it would be taller than max_height."""
    pixels_w, pixels_h = ImageReader(path).getSize()
    height = width * pixels_h / pixels_w
    if height > max_height:
        width, height = width * max_height / height, max_height
    return Image(path, width=width, height=height)


CELL_PADDING = 12  # a cell's left and right padding, with a little air

# A number and the unit after it share a line: the space between them does not break.
NUMBER_AND_UNIT = re.compile(r"(?<=\d) +(?=(?:kHz|Hz|dB|ms|s|%|samples?|MiB|GiB|KiB|MB|KB)(?!\w))")


def glued(text):
    """The text with every space between a number and its unit non-breaking."""
    return NUMBER_AND_UNIT.sub("\u00a0", text)


def plain_runs(text):
    """(text, font) runs of a cell as inline() sets them: `code` in the condensed face, the rest in the text face."""
    for part in re.split(r"(`[^`]+`)", text):
        if part.startswith("`") and part.endswith("`") and len(part) > 2:
            yield part[1:-1].replace(" ", "\u00a0"), "CondBold"
        elif part:
            yield glued(part.replace("**", "").replace("*", "")), "BodyBold" if "**" in part else "Body"


def text_widths(text, size):
    """The width of the whole text on one line, and of its longest piece that cannot be broken."""
    whole, longest = 0.0, 0.0
    for run, font in plain_runs(text):
        whole += pdfmetrics.stringWidth(run, font, size)
        for word in run.split(" "):
            longest = max(longest, pdfmetrics.stringWidth(word, font, size))
    return whole, longest


def column_widths(cells, style):
    """Columns as wide as their content asks: each at least its longest unbreakable word; a column that can set
    its cells on one line in two fifths of the width or less gets that first; the room left is shared by how much
    more each other column would need to set its cells on one line, and no column is wider than that unless
    there is room to spare, which then goes to the widest."""
    columns = len(cells[0])
    wanted, least = [0.0] * columns, [0.0] * columns
    for i, row in enumerate(cells):
        size = 9.5 if i == 0 else style.fontSize
        for c, text in enumerate(row):
            whole, longest = text_widths(text, size)
            wanted[c] = max(wanted[c], whole + CELL_PADDING)
            least[c] = max(least[c], longest + CELL_PADDING)
    if sum(wanted) <= TEXT_W:
        widest = wanted.index(max(wanted))
        wanted[widest] += TEXT_W - sum(wanted)
        return wanted
    room = TEXT_W - sum(least)
    if room <= 0:
        return [TEXT_W * w / sum(least) for w in least]
    extra = [w - l for w, l in zip(wanted, least)]
    widths = least[:]
    for c in sorted(range(columns), key=lambda c: extra[c]):
        if wanted[c] <= 0.4 * TEXT_W and extra[c] <= room:
            widths[c], room = wanted[c], room - extra[c]
    # Shared in rounds, so that a column never gets more than it asks for.
    while room > 0.5:
        asking = [c for c in range(columns) if widths[c] < wanted[c] - 0.01]
        if not asking:
            break
        total = sum(extra[c] for c in asking)
        given = 0.0
        for c in asking:
            share = min(room * extra[c] / total, wanted[c] - widths[c])
            widths[c] += share
            given += share
        room -= given
    return widths


class KeptRowsTable(Table):
    """A table that never leaves a single row alone at the foot of a page or carries one alone onto the next."""

    def split(self, availWidth, availHeight):
        parts = Table.split(self, availWidth, availHeight)
        while len(parts) == 2:
            first, rest = len(parts[0]._cellvalues) - self.repeatRows, len(parts[1]._cellvalues) - self.repeatRows
            if first < 2:
                return []
            if rest >= 2:
                break
            availHeight -= parts[0]._rowHeights[-1]
            parts = Table.split(self, availWidth, availHeight)
        return parts


# A table or list of at most this height (a fifth of the page), a table also of at most this many rows, is read as
# one piece and kept whole.
SHORT_TABLE_ROWS = 8
SHORT_HEIGHT = 150


def is_short(flowable, canv=None):
    """Whether a table or list is short enough to be read as one piece (a list is measured on canv)."""
    if isinstance(flowable, ListFlowable):
        return flowable.wrapOn(canv, TEXT_W, PAGE_H)[1] <= SHORT_HEIGHT
    flowable.wrap(TEXT_W, PAGE_H)
    heights = flowable._rowHeights
    return len(heights) - flowable.repeatRows <= SHORT_TABLE_ROWS and sum(heights) <= SHORT_HEIGHT


def start_height(flowable, canv, aW, aH):
    """The height of a table's or list's start that must not be parted from what leads into it: the whole of a
    short one, else a table's header and first two rows or a list's first item."""
    if is_short(flowable, canv):
        return flowable.wrapOn(canv, aW, aH)[1]
    if isinstance(flowable, ListFlowable):
        return flowable._content[0].wrapOn(canv, aW, aH)[1]
    flowable.wrap(aW, aH)
    return sum(flowable._rowHeights[:flowable.repeatRows + 2])


class KeepWithStart(KeepTogether):
    """What leads into a table or list (a heading, a paragraph) kept with its start (see start_height): the table
    or list goes to the next page only when not even that fits here; otherwise it starts here and splits as it
    must."""

    def __init__(self, lead, body):
        super().__init__(lead + [body])
        self.lead, self.body = lead, body

    def split(self, aW, aH):
        needed = sum(f.wrap(aW, aH)[1] + f.getSpaceBefore() + f.getSpaceAfter() for f in self.lead)
        if needed + start_height(self.body, self.canv, aW, aH) <= aH:
            return self.lead + [self.body]
        return KeepTogether.split(self, aW, aH)


class Figure(KeepTogether):
    """Pictures with their captions, and what must stay with them: a heading that opens a section with them, or a
    paragraph that leads into them with a colon. Only a figure without such a paragraph may float: the text after
    it may fill the page when it does not fit (ManualDoc.filterFlowables)."""

    def __init__(self, head, body):
        super().__init__(head + body)
        self.head, self.body = head, body
        self.floats = all(is_heading(f) for f in head)


def is_heading(flowable):
    return isinstance(flowable, Paragraph) and flowable.style.name in ("h1", "h2", "h3")


def kept_with(head, flowable):
    """flowable with head (headings, a leading paragraph) before it on the same page. One level of KeepTogether:
    reportlab moves a nested one to the next page even when it fits."""
    if isinstance(flowable, KeepWithStart):
        return KeepWithStart(head + flowable.lead, flowable.body)
    if isinstance(flowable, (KeptRowsTable, ListFlowable)):
        return KeepWithStart(head, flowable)
    if isinstance(flowable, Figure):
        return Figure(head + flowable.head, flowable.body)
    following = list(flowable._content) if isinstance(flowable, KeepTogether) else [flowable]
    return KeepTogether(head + following)


def may_precede_a_figure(flowable):
    """Text of a section that may be set before a figure that does not fit: no heading (a new section), no other
    figure (pictures keep their order), no page break."""
    if isinstance(flowable, (Figure, PageBreak)) or is_heading(flowable):
        return False
    if isinstance(flowable, KeepTogether):
        return not any(is_heading(f) for f in flowable._content)
    return isinstance(flowable, (Paragraph, ListFlowable, Table, Spacer))


def opening_height(flowable, canv, aW):
    """The least of a flowable that may stand at the foot of a page, with what leads into it: a paragraph's
    first two lines, a table's or list's start (see start_height); a flowable that cannot split, all of it."""
    if isinstance(flowable, KeepWithStart):
        lead = sum(block_height(f, canv, aW) for f in flowable.lead)
        return lead + start_height(flowable.body, canv, aW, PAGE_H)
    if isinstance(flowable, (KeptRowsTable, ListFlowable)):
        return start_height(flowable, canv, aW, PAGE_H)
    if isinstance(flowable, Paragraph):
        return flowable.getSpaceBefore() + 2 * flowable.style.leading
    return block_height(flowable, canv, aW)


def block_height(flowable, canv, aW):
    """The height a flowable takes in a frame of width aW, with the space around it."""
    if isinstance(flowable, KeepTogether):
        height = sum(block_height(f, canv, aW) for f in flowable._content)
    else:
        height = flowable.wrapOn(canv, aW, PAGE_H)[1] + flowable.getSpaceBefore() + flowable.getSpaceAfter()
    return height


PLOT_COLOURS = [colors.HexColor("#b8862f"), colors.HexColor("#3b6e8f"), colors.HexColor("#8f3b3b"),
                colors.HexColor("#4f7f3a"), colors.HexColor("#6b4f8f"), colors.HexColor("#1d1b18"),
                colors.HexColor("#c0622a")]


def read_plot(path):
    """The header (low, high, curve names) and the rows (frequency, then each curve's level) of a plot file."""
    header, curves, rows = {}, [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("curve="):
                curves.append(line[6:])
            elif "=" in line:
                key, value = line.split("=", 1)
                header[key] = float(value)
            elif line:
                rows.append([float(v) for v in line.split()])
    return header, curves, rows


def runs_above(rows, column, bottom):
    """The stretches of a curve at or above bottom, each as (frequency, level) points; a stretch that leaves the
    plot ends, and one that enters starts, on the bottom edge."""
    runs, run, previous = [], [], None
    for row in rows:
        point = (row[0], row[column])
        inside = point[1] >= bottom
        if inside and not run and previous is not None:
            run.append((previous[0], bottom))
        if inside:
            run.append(point)
        elif run:
            run.append((point[0], bottom))
            runs.append(run)
            run = []
        previous = point
    if run:
        runs.append(run)
    return [r for r in runs if len(r) > 1]


def frequency_label(hz):
    return f"{hz / 1000:g}k" if hz >= 1000 else f"{hz:g}"


def response_plot(path, width):
    """A response plot: level in dB over frequency in Hz on a logarithmic axis, one line per curve, with a key."""
    header, names, rows = read_plot(path)
    low, high = header["low"], header["high"]
    levels = [v for row in rows for v in row[1:]]
    top = 6 * math.ceil(max(levels) / 6 + 0.01)
    bottom = max(-36, 6 * math.floor(min(levels) / 6 - 0.01))
    if top - bottom < 12:
        bottom = top - 12
    height = width * 0.34
    left, right, foot, head = 34, 8, 30, 8 + 13 * math.ceil(len(names) / 4)
    plot_w, plot_h = width - left - right, height - foot - head
    drawing = Drawing(width, height)

    def x_of(hz):
        return left + plot_w * math.log(hz / low) / math.log(high / low)

    def y_of(db):
        return foot + plot_h * (min(max(db, bottom), top) - bottom) / (top - bottom)

    drawing.add(Rect(left, foot, plot_w, plot_h, fillColor=colors.white, strokeColor=RULE, strokeWidth=0.6))
    decade = 10 ** math.floor(math.log10(low))
    while decade <= high:
        for m in range(1, 10):
            hz = decade * m
            if low <= hz <= high:
                major = m in (1, 2, 5)
                drawing.add(Line(x_of(hz), foot, x_of(hz), foot + plot_h, strokeColor=RULE,
                                 strokeWidth=0.6 if major else 0.25))
                if major or hz == high:
                    drawing.add(String(x_of(hz), foot - 10, frequency_label(hz), fontName="Body", fontSize=7,
                                       fillColor=MUTED, textAnchor="middle"))
        decade *= 10
    step = 6 if top - bottom <= 36 else 12
    for db in range(int(bottom), int(top) + 1, step):
        drawing.add(Line(left, y_of(db), left + plot_w, y_of(db), strokeColor=INK if db == 0 else RULE,
                         strokeWidth=0.6 if db == 0 else 0.3))
        drawing.add(String(left - 4, y_of(db) - 2.5, f"{db:+d}" if db else "0", fontName="Body", fontSize=7,
                           fillColor=MUTED, textAnchor="end"))
    drawing.add(String(left + plot_w / 2, 3, "Frequency (Hz)", fontName="Cond", fontSize=8, fillColor=INK,
                       textAnchor="middle"))
    label = String(0, 0, "Level (dB)", fontName="Cond", fontSize=8, fillColor=INK, textAnchor="middle")
    turned = Group(label)
    turned.transform = (0, 1, -1, 0, 8, foot + plot_h / 2)
    drawing.add(turned)
    for c, name in enumerate(names):
        colour = PLOT_COLOURS[c % len(PLOT_COLOURS)]
        # A curve ends where it leaves the plot at the bottom, rather than running along its floor.
        for run in runs_above(rows, c + 1, bottom):
            points = []
            for hz, db in run:
                points += [x_of(hz), y_of(db)]
            drawing.add(PolyLine(points, strokeColor=colour, strokeWidth=1.3, strokeLineJoin=1))
        key_x = left + (c % 4) * plot_w / 4
        key_y = height - 10 - 13 * (c // 4)
        drawing.add(Line(key_x, key_y + 2.5, key_x + 14, key_y + 2.5, strokeColor=colour, strokeWidth=2))
        drawing.add(String(key_x + 18, key_y, name, fontName="Cond", fontSize=8, fillColor=INK))
    return drawing


class Builder:
    def __init__(self, fonts, shots_dir):
        self.fonts, self.shots_dir, self.st = fonts, shots_dir, styles()
        self.story, self.pictures = [], []
        self.heading_waiting = None

    def add(self, flowable):
        """Appends to the story; a section heading waits for what follows it, so the two share a page."""
        if self.heading_waiting is not None and not isinstance(flowable, Spacer):
            flowable = kept_with([self.heading_waiting], flowable)
            self.heading_waiting = None
        self.story.append(flowable)

    def colon_lead(self):
        """The paragraph just set when it leads into what comes next with a colon (with its heading, when it opens
        a section), taken off the story to be kept with it; else an empty list."""
        last = self.story[-1] if self.heading_waiting is None and self.story else None
        content = last._content if isinstance(last, KeepTogether) and not isinstance(last, Figure) else [last]
        paragraph = content[-1]
        if isinstance(paragraph, Paragraph) and paragraph.style.name == "body" \
                and paragraph.getPlainText().rstrip().endswith(":"):
            self.story.pop()
            return list(content)
        return []

    # Inline text: escape, then **bold**, *italic*, `KEY`.
    def inline(self, text):
        parts = re.split(r"(\*\*[^*]+\*\*|\*[^*]+\*|`[^`]+`)", text)
        out = []
        for p in parts:
            if p.startswith("**") and p.endswith("**") and len(p) > 4:
                out.append(f'<font name="BodyBold">{self.fonts.markup(glued(p[2:-2]))}</font>')
            elif p.startswith("`") and p.endswith("`") and len(p) > 2:
                code = p[1:-1].replace(" ", "\u00a0")
                out.append(f'<font name="CondBold" color="{ACCENT_TEXT}">{self.fonts.markup(code)}</font>')
            elif p.startswith("*") and p.endswith("*") and len(p) > 2:
                out.append(f'<font name="BodySemi" color="#4a433b">{self.fonts.markup(glued(p[1:-1]))}</font>')
            else:
                out.append(self.fonts.markup(glued(p)))
        return "".join(out)

    def heading(self, level, text):
        style = self.st[f"h{level}"]
        para = Paragraph(self.inline(text), style)
        if level <= 2:
            para.toc_level = level - 1
        if level == 1:
            self.add(PageBreak())
            self.add(para)
            self.add(HRFlowable(width="100%", thickness=1.5, color=ACCENT, spaceBefore=0, spaceAfter=9))
        else:
            self.heading_waiting = para

    def picture(self, caption, name, share):
        path = os.path.join(self.shots_dir, name)
        if not os.path.isfile(path):
            raise SystemExit(f"build_manual: the picture {name} was not rendered into {self.shots_dir}")
        if name.endswith(".plot"):
            shown = response_plot(path, TEXT_W * share)
        else:
            self.pictures.append(name)
            shown = sized_image(path, TEXT_W * share, 150 * mm)
        body = [shown, Paragraph(self.inline(caption), self.st["caption"])]
        # A picture right after another (a detail under the whole) joins its figure.
        last = self.story[-1] if self.heading_waiting is None and self.story else None
        if isinstance(last, Figure):
            self.story[-1] = Figure(last.head, last.body + body)
        else:
            self.add(Figure(self.colon_lead(), body))

    def table(self, rows):
        cells = [[c.strip() for c in r.strip().strip("|").split("|")] for r in rows]
        cells = [r for r in cells if not all(re.fullmatch(r":?-{3,}:?", c) for c in r)]
        self.set_table(cells)

    def set_table(self, cells, cell_style="cell"):
        columns = max(len(r) for r in cells)
        cells = [r + [""] * (columns - len(r)) for r in cells]
        data = [[Paragraph(self.inline(c), self.st["cellHead" if i == 0 else cell_style]) for c in r]
                for i, r in enumerate(cells)]
        t = KeptRowsTable(data, colWidths=column_widths(cells, self.st[cell_style]), repeatRows=1)
        t.setStyle(TableStyle([
            ("FONTNAME", (0, 0), (-1, -1), "Body"),  # a table sets its cells' font first, even for Paragraphs
            ("BACKGROUND", (0, 0), (-1, 0), INK),
            ("ROWBACKGROUNDS", (0, 1), (-1, -1), [colors.white, TINT]),
            ("LINEBELOW", (0, 0), (-1, -1), 0.4, RULE),
            ("VALIGN", (0, 0), (-1, -1), "TOP"),
            ("TOPPADDING", (0, 0), (-1, -1), 3),
            ("BOTTOMPADDING", (0, 0), (-1, -1), 4),
        ]))
        lead = self.colon_lead()
        self.add(KeepWithStart(lead, t) if lead or is_short(t) else t)
        self.add(Spacer(1, 8))

    def parameters(self):
        path = os.path.join(self.shots_dir, "parameters.txt")
        if not os.path.isfile(path):
            raise SystemExit(f"build_manual: no parameter list {path}")
        with open(path, encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        self.set_table([["Parameter", "Range", "Unit", "Default", "Step"]] + rows, "cellSmall")

    def listing(self, items, numbered):
        flow = [ListItem(Paragraph(self.inline(text), self.st["item"]), leftIndent=14) for text in items]
        kw = dict(bulletType="1", bulletFontName="CondBold") if numbered else dict(
            bulletType="bullet", start="•", bulletFontName="Body", bulletColor=ACCENT)
        listed = ListFlowable(flow, leftIndent=14, bulletFontSize=9.5, **kw)
        lead = self.colon_lead()
        self.add(KeepWithStart(lead, listed) if lead else listed)
        self.add(Spacer(1, 4))

    def tip(self, text):
        t = Table([[Paragraph(self.inline(text), self.st["tip"])]], colWidths=[TEXT_W])
        t.setStyle(TableStyle([("FONTNAME", (0, 0), (-1, -1), "Body"), ("BACKGROUND", (0, 0), (-1, -1), TINT),
                               ("LINEBEFORE", (0, 0), (0, -1), 2.5, ACCENT),
                               ("LEFTPADDING", (0, 0), (-1, -1), 9), ("TOPPADDING", (0, 0), (-1, -1), 6),
                               ("BOTTOMPADDING", (0, 0), (-1, -1), 7)]))
        self.add(t)
        self.add(Spacer(1, 8))

    def parse(self, lines):
        i, paragraph = 0, []

        def flush():
            if paragraph:
                self.add(Paragraph(self.inline(" ".join(paragraph)), self.st["body"]))
                paragraph.clear()

        while i < len(lines):
            line = lines[i].rstrip("\n")
            stripped = line.strip()
            heading = re.match(r"^(#{1,3}) (.+)$", line)
            picture = re.match(r"^!\[(.*)\]\(([^)]+)\)(\{(\d+)%\})?$", stripped)
            if not stripped:
                flush()
            elif heading:
                flush()
                self.heading(len(heading.group(1)), heading.group(2).strip())
            elif picture:
                flush()
                share = int(picture.group(4)) / 100 if picture.group(4) else 1.0
                self.picture(picture.group(1), picture.group(2), share)
            elif stripped == "<<parameters>>":
                flush()
                self.parameters()
            elif stripped == "<<pagebreak>>":
                flush()
                self.add(PageBreak())
            elif stripped.startswith("|"):
                flush()
                rows = []
                while i < len(lines) and lines[i].strip().startswith("|"):
                    rows.append(lines[i])
                    i += 1
                self.table(rows)
                continue
            elif stripped.startswith("> "):
                flush()
                text = []
                while i < len(lines) and lines[i].strip().startswith(">"):
                    text.append(lines[i].strip()[1:].strip())
                    i += 1
                self.tip(" ".join(text))
                continue
            elif re.match(r"^(- |\d+\. )", line):
                flush()
                numbered = not line.startswith("- ")
                items = []
                while i < len(lines) and (re.match(r"^(- |\d+\. )", lines[i]) or lines[i].startswith("  ")):
                    if lines[i].startswith("  "):
                        items[-1] += " " + lines[i].strip()
                    else:
                        items.append(re.sub(r"^(- |\d+\. )", "", lines[i]).strip())
                    i += 1
                self.listing(items, numbered)
                continue
            else:
                paragraph.append(stripped)
            i += 1
        flush()
        if self.heading_waiting is not None:
            self.story.append(self.heading_waiting)


def title_page(builder, product, tagline, version):
    st = builder.st
    story = [Spacer(1, 30 * mm), Paragraph(builder.fonts.markup(product), st["title"]),
             Paragraph(builder.fonts.markup(tagline), st["subtitle"]), Spacer(1, 4),
             Paragraph(builder.fonts.markup(f"User Manual · version {version} · Linux (VST3 and CLAP)"), st["titleNote"]),
             Spacer(1, 14 * mm)]
    path = os.path.join(builder.shots_dir, "editor.png")
    if not os.path.isfile(path):
        raise SystemExit("build_manual: the picture editor.png was not rendered")
    builder.pictures.append("editor.png")
    story += [sized_image(path, TEXT_W, 150 * mm), Spacer(1, 20 * mm),
              Paragraph(builder.fonts.markup("Vesk DSP · veskdsp.example"), st["titleNote"])]
    return story


def fill_figures(text, figures_path):
    """Measured figures in place of their {{key}}; a key without a figure stops the build."""
    figures = {}
    if figures_path:
        with open(figures_path, encoding="utf-8") as f:
            figures = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)

    def figure(match):
        if match.group(1) not in figures:
            raise SystemExit(f"build_manual: no figure for {{{{{match.group(1)}}}}}")
        return figures[match.group(1)]

    return re.sub(r"\{\{([\w.-]+)\}\}", figure, text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", required=True)
    ap.add_argument("--shots", required=True)
    ap.add_argument("--fonts", required=True)
    ap.add_argument("--symbols", default="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    ap.add_argument("--figures", help="key=value lines that replace {{key}} in the text (written by the shot renderer)")
    ap.add_argument("--version", required=True)
    ap.add_argument("--output", required=True)
    args = ap.parse_args()

    product, tagline = "QUAREL EQ", "4-BAND PARALLEL PASSIVE EQ"
    fonts = Fonts(args.fonts, args.symbols)
    builder = Builder(fonts, args.shots)
    with open(args.source, encoding="utf-8") as f:
        builder.parse(fill_figures(f.read(), args.figures).splitlines(keepends=True))

    # The contents' first pass holds a placeholder string, set in the table's font: the text face, not Helvetica.
    toc = Contents(levelStyles=[builder.st["toc1"], builder.st["toc2"]],
                   tableStyle=TableStyle([("VALIGN", (0, 0), (-1, -1), "TOP"), ("FONTNAME", (0, 0), (-1, -1), "Body"),
                                          ("LEFTPADDING", (0, 0), (-1, -1), 0),
                                          ("RIGHTPADDING", (0, 0), (-1, -1), 0)]))
    from reportlab.platypus.doctemplate import NextPageTemplate
    story = title_page(builder, product, tagline, args.version)
    story += [NextPageTemplate("page"), PageBreak(), Paragraph("Contents", builder.st["tocTitle"]), toc]
    story += builder.story

    partial = args.output + ".part"
    doc = ManualDoc(partial, product, args.version)
    doc.multiBuild(story)
    os.replace(partial, args.output)
    print(f"build_manual: {args.output}: {doc.page} pages, {len(builder.pictures)} pictures")


if __name__ == "__main__":
    sys.exit(main())
