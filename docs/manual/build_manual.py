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
  <<pagebreak>>

Every picture a page names must exist: a missing one stops the build, so the manual never ships a hole.
"""

import argparse
import html
import os
import re
import sys

from reportlab.lib import colors
from reportlab.lib.enums import TA_CENTER
from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import mm
from reportlab.lib.utils import ImageReader
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.platypus import (BaseDocTemplate, Frame, Image, KeepTogether, ListFlowable, ListItem, PageBreak,
                                PageTemplate, Paragraph, Spacer, Table, TableStyle)
from reportlab.platypus.tableofcontents import TableOfContents

INK = colors.HexColor("#1d1b18")
MUTED = colors.HexColor("#6b6257")
ACCENT = colors.HexColor("#b8862f")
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
        "cellHead": ParagraphStyle("cellHead", fontName="CondBold", fontSize=9.5, leading=12, textColor=colors.white),
        "item": ParagraphStyle("item", spaceAfter=2, **base),
        "tip": ParagraphStyle("tip", fontName="Body", fontSize=9.5, leading=13, textColor=INK),
        "caption": ParagraphStyle("caption", fontName="Cond", fontSize=9, leading=11, textColor=MUTED,
                                  alignment=TA_CENTER, spaceBefore=3, spaceAfter=10),
        "h1": ParagraphStyle("h1", fontName="CondBlack", fontSize=26, leading=30, textColor=INK, spaceAfter=12),
        "h2": ParagraphStyle("h2", fontName="CondBold", fontSize=16, leading=20, textColor=INK, spaceBefore=12,
                             spaceAfter=6),
        "h3": ParagraphStyle("h3", fontName="CondBold", fontSize=12.5, leading=16, textColor=ACCENT, spaceBefore=8,
                             spaceAfter=3),
        "toc1": ParagraphStyle("toc1", fontName="CondBold", fontSize=12, leading=18, textColor=INK),
        "toc2": ParagraphStyle("toc2", fontName="Body", fontSize=9.5, leading=13, leftIndent=14, textColor=INK),
        "title": ParagraphStyle("title", fontName="CondBlack", fontSize=46, leading=50, textColor=INK),
        "subtitle": ParagraphStyle("subtitle", fontName="CondBold", fontSize=15, leading=20, textColor=ACCENT),
        "titleNote": ParagraphStyle("titleNote", fontName="Body", fontSize=10, leading=14, textColor=MUTED),
    }


class ManualDoc(BaseDocTemplate):
    """Pages with a running footer; chapters and sections feed the contents."""

    def __init__(self, path, product, version, **kw):
        super().__init__(path, pagesize=A4, leftMargin=MARGIN_X, rightMargin=MARGIN_X, topMargin=18 * mm,
                         bottomMargin=20 * mm, title=f"{product} User Manual", author="Vesk DSP",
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

    def afterFlowable(self, flowable):
        level = getattr(flowable, "toc_level", None)
        if level is not None:
            key = f"h{id(flowable)}"
            self.canv.bookmarkPage(key)
            self.canv.addOutlineEntry(flowable.getPlainText(), key, level=level, closed=level > 0)
            self.notify("TOCEntry", (level, flowable.getPlainText(), self.page, key))


def sized_image(path, width, max_height):
    """The picture at width (kept in proportion), or smaller when it would be taller than max_height."""
    pixels_w, pixels_h = ImageReader(path).getSize()
    height = width * pixels_h / pixels_w
    if height > max_height:
        width, height = width * max_height / height, max_height
    return Image(path, width=width, height=height)


class Builder:
    def __init__(self, fonts, shots_dir):
        self.fonts, self.shots_dir, self.st = fonts, shots_dir, styles()
        self.story, self.pictures = [], []
        self.heading_waiting = None

    def add(self, flowable):
        """Appends to the story; a section heading waits for what follows it, so the two share a page."""
        if self.heading_waiting is not None and not isinstance(flowable, Spacer):
            # One level of KeepTogether: reportlab moves a nested one to the next page even when it fits.
            following = list(flowable._content) if isinstance(flowable, KeepTogether) else [flowable]
            flowable = KeepTogether([self.heading_waiting] + following)
            self.heading_waiting = None
        self.story.append(flowable)

    # Inline text: escape, then **bold**, *italic*, `KEY`.
    def inline(self, text):
        parts = re.split(r"(\*\*[^*]+\*\*|\*[^*]+\*|`[^`]+`)", text)
        out = []
        for p in parts:
            if p.startswith("**") and p.endswith("**") and len(p) > 4:
                out.append(f'<font name="BodyBold">{self.fonts.markup(p[2:-2])}</font>')
            elif p.startswith("`") and p.endswith("`") and len(p) > 2:
                out.append(f'<font name="CondBold" color="#8a5f17">{self.fonts.markup(p[1:-1])}</font>')
            elif p.startswith("*") and p.endswith("*") and len(p) > 2:
                out.append(f'<font name="BodySemi" color="#4a433b">{self.fonts.markup(p[1:-1])}</font>')
            else:
                out.append(self.fonts.markup(p))
        return "".join(out)

    def heading(self, level, text):
        style = self.st[f"h{level}"]
        para = Paragraph(self.inline(text), style)
        if level <= 2:
            para.toc_level = level - 1
        if level == 1:
            self.add(PageBreak())
            self.add(para)
            self.add(Table([[""]], colWidths=[TEXT_W], rowHeights=[2],
                                    style=[("LINEABOVE", (0, 0), (-1, -1), 1.5, ACCENT)]))
            self.add(Spacer(1, 8))
        else:
            self.heading_waiting = para

    def picture(self, caption, name, share):
        path = os.path.join(self.shots_dir, name)
        if not os.path.isfile(path):
            raise SystemExit(f"build_manual: the picture {name} was not rendered into {self.shots_dir}")
        self.pictures.append(name)
        self.add(KeepTogether([sized_image(path, TEXT_W * share, 150 * mm),
                                        Paragraph(self.inline(caption), self.st["caption"])]))

    def table(self, rows):
        cells = [[c.strip() for c in r.strip().strip("|").split("|")] for r in rows]
        cells = [r for r in cells if not all(re.fullmatch(r":?-{3,}:?", c) for c in r)]
        columns = max(len(r) for r in cells)
        data = []
        for i, r in enumerate(cells):
            r = r + [""] * (columns - len(r))
            data.append([Paragraph(self.inline(c), self.st["cellHead" if i == 0 else "cell"]) for c in r])
        first = 0.26 if columns > 2 else 0.3
        widths = [TEXT_W * first] + [TEXT_W * (1 - first) / (columns - 1)] * (columns - 1)
        t = Table(data, colWidths=widths, repeatRows=1)
        t.setStyle(TableStyle([
            ("BACKGROUND", (0, 0), (-1, 0), INK),
            ("ROWBACKGROUNDS", (0, 1), (-1, -1), [colors.white, TINT]),
            ("LINEBELOW", (0, 0), (-1, -1), 0.4, RULE),
            ("VALIGN", (0, 0), (-1, -1), "TOP"),
            ("TOPPADDING", (0, 0), (-1, -1), 3),
            ("BOTTOMPADDING", (0, 0), (-1, -1), 4),
        ]))
        self.add(t)
        self.add(Spacer(1, 8))

    def listing(self, items, numbered):
        flow = [ListItem(Paragraph(self.inline(text), self.st["item"]), leftIndent=14) for text in items]
        kw = dict(bulletType="1", bulletFontName="CondBold") if numbered else dict(
            bulletType="bullet", start="•", bulletFontName="Body", bulletColor=ACCENT)
        self.add(ListFlowable(flow, leftIndent=14, bulletFontSize=9.5, **kw))
        self.add(Spacer(1, 4))

    def tip(self, text):
        t = Table([[Paragraph(self.inline(text), self.st["tip"])]], colWidths=[TEXT_W])
        t.setStyle(TableStyle([("BACKGROUND", (0, 0), (-1, -1), TINT),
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

    toc = TableOfContents(levelStyles=[builder.st["toc1"], builder.st["toc2"]], dotsMinLevel=0)
    from reportlab.platypus.doctemplate import NextPageTemplate
    story = title_page(builder, product, tagline, args.version)
    story += [NextPageTemplate("page"), PageBreak(), Paragraph("Contents", builder.st["h1"]), toc]
    story += builder.story

    partial = args.output + ".part"
    doc = ManualDoc(partial, product, args.version)
    doc.multiBuild(story)
    os.replace(partial, args.output)
    print(f"build_manual: {args.output}: {doc.page} pages, {len(builder.pictures)} pictures")


if __name__ == "__main__":
    sys.exit(main())
