#!/usr/bin/env python3
"""Write the PDF files Quirepane's tests open, plus fixtures.json describing them.

Usage: make_fixtures.py OUTPUT_DIR

Every file is assembled by hand from PDF objects (no third-party modules, no
external tools), so the tests know exactly what each document contains: page
sizes, the words on every page, the form fields and their rectangles.  Output
is deterministic: the same script always writes the same bytes (no dates,
fixed file identifiers), which is also why samples/sample.pdf in the
repository is simply a copy of OUTPUT_DIR/sample.pdf.
"""

import hashlib
import json
import struct
import sys
import zlib
from dataclasses import dataclass
from pathlib import Path

A4 = (595.28, 841.89)
LETTER = (612, 792)
A4_LANDSCAPE = (841.89, 595.28)
LABEL = (288, 144)

HEADER = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
PRODUCER = "Quirepane fixture generator"


# --------------------------------------------------------------------------
# PDF object model and serialisation
# --------------------------------------------------------------------------

class Name(str):
    """A PDF name object such as /Type (written without the slash)."""


class HexBytes(bytes):
    """A byte string always written in hex form, e.g. file identifiers."""


@dataclass(frozen=True)
class Ref:
    num: int


class Stream:
    # Compressed bytes are stable for a given zlib build; only heavy-3p.pdf
    # uses compression, so every other file is byte-identical everywhere.
    def __init__(self, data: bytes, compress: bool = False, **entries):
        if compress:
            data = zlib.compress(data)
            entries["Filter"] = Name("FlateDecode")
        self.data = data
        self.entries = entries


def fmt_number(value) -> bytes:
    if isinstance(value, int):
        return b"%d" % value
    text = f"{value:.4f}".rstrip("0").rstrip(".")
    return b"0" if text in ("", "-0") else text.encode()


def literal_string(data: bytes) -> bytes:
    for plain, escaped in ((b"\\", b"\\\\"), (b"(", b"\\("), (b")", b"\\)"),
                           (b"\r", b"\\r"), (b"\n", b"\\n")):
        data = data.replace(plain, escaped)
    return b"(" + data + b")"


def serialize(obj, crypt=None) -> bytes:
    """Write one direct object; crypt, if given, encrypts every string."""
    if obj is None:
        return b"null"
    if isinstance(obj, bool):
        return b"true" if obj else b"false"
    if isinstance(obj, (int, float)):
        return fmt_number(obj)
    if isinstance(obj, Name):
        return b"/" + obj.encode("ascii")
    if isinstance(obj, Ref):
        return b"%d 0 R" % obj.num
    if isinstance(obj, str):
        obj = obj.encode("latin-1")
    if isinstance(obj, bytes):
        if crypt is not None:
            return b"<" + crypt(obj).hex().encode() + b">"
        if isinstance(obj, HexBytes):
            return b"<" + obj.hex().encode() + b">"
        return literal_string(obj)
    if isinstance(obj, list):
        return b"[" + b" ".join(serialize(item, crypt) for item in obj) + b"]"
    if isinstance(obj, dict):
        body = b"".join(b" /" + key.encode("ascii") + b" " + serialize(value, crypt)
                        for key, value in obj.items())
        return b"<<" + body + b" >>"
    raise TypeError(f"cannot write {type(obj).__name__} into a PDF")


def serialize_indirect(obj, crypt=None) -> bytes:
    if not isinstance(obj, Stream):
        return serialize(obj, crypt)
    data = crypt(obj.data) if crypt is not None else obj.data
    entries = dict(obj.entries, Length=len(data))
    return serialize(entries, crypt) + b"\nstream\n" + data + b"\nendstream"


# --------------------------------------------------------------------------
# Standard security handler, revision 3 (128-bit RC4)
# --------------------------------------------------------------------------

PASSWORD_PAD = bytes.fromhex(
    "28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a")


def rc4(key: bytes, data: bytes) -> bytes:
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) & 0xFF
        state[i], state[j] = state[j], state[i]
    out = bytearray(len(data))
    i = j = 0
    for n, byte in enumerate(data):
        i = (i + 1) & 0xFF
        j = (j + state[i]) & 0xFF
        state[i], state[j] = state[j], state[i]
        out[n] = byte ^ state[(state[i] + state[j]) & 0xFF]
    return bytes(out)


def pad_password(password: str) -> bytes:
    return (password.encode("latin-1") + PASSWORD_PAD)[:32]


def md5_rounds(data: bytes, rounds: int = 50) -> bytes:
    digest = hashlib.md5(data).digest()
    for _ in range(rounds):
        digest = hashlib.md5(digest).digest()
    return digest


def rc4_passes(key: bytes, data: bytes) -> bytes:
    """RC4 with the key itself, then 19 more times with key bytes XOR 1..19."""
    for i in range(20):
        data = rc4(bytes(b ^ i for b in key), data)
    return data


class StandardSecurity:
    def __init__(self, user_password: str, owner_password: str,
                 permissions: int, file_id: bytes):
        self.permissions = permissions
        # /O: the padded user password locked with a key from the owner password.
        owner_key = md5_rounds(pad_password(owner_password or user_password))
        self.owner_entry = rc4_passes(owner_key, pad_password(user_password))
        # The document key everything else is encrypted with.
        self.key = md5_rounds(pad_password(user_password) + self.owner_entry
                              + struct.pack("<i", permissions) + file_id)
        # /U: lets a reader check the user password without decrypting content.
        check = hashlib.md5(PASSWORD_PAD + file_id).digest()
        self.user_entry = rc4_passes(self.key, check) + bytes(16)

    def dictionary(self) -> dict:
        return {"Filter": Name("Standard"), "V": 2, "R": 3, "Length": 128,
                "O": HexBytes(self.owner_entry), "U": HexBytes(self.user_entry),
                "P": self.permissions}

    def crypt_for(self, num: int, gen: int = 0):
        seed = self.key + num.to_bytes(3, "little") + gen.to_bytes(2, "little")
        object_key = hashlib.md5(seed).digest()[:16]
        return lambda data: rc4(object_key, data)


# --------------------------------------------------------------------------
# Document assembly
# --------------------------------------------------------------------------

HELVETICA = {"Type": Name("Font"), "Subtype": Name("Type1"),
             "BaseFont": Name("Helvetica"), "Encoding": Name("WinAnsiEncoding")}
ZAPF_DINGBATS = {"Type": Name("Font"), "Subtype": Name("Type1"),
                 "BaseFont": Name("ZapfDingbats")}


class PdfFile:
    """Objects of one document; pages share a single Helvetica font as /F1."""

    def __init__(self, title: str):
        self.objects = []
        self.pages = self.reserve()
        self.font = self.add(HELVETICA)
        self.kids = []
        self.sizes = []
        self.catalog = {"Type": Name("Catalog"), "Pages": self.pages}
        self.info = {"Title": title, "Producer": PRODUCER}

    def reserve(self) -> Ref:
        self.objects.append(None)
        return Ref(len(self.objects))

    def set(self, ref: Ref, obj) -> None:
        self.objects[ref.num - 1] = obj

    def add(self, obj) -> Ref:
        ref = self.reserve()
        self.set(ref, obj)
        return ref

    def add_page(self, size, content: bytes, annots=(), compress=False, ref=None) -> Ref:
        ref = ref or self.reserve()
        page = {"Type": Name("Page"), "Parent": self.pages,
                "MediaBox": [0, 0, size[0], size[1]],
                "Resources": {"Font": {"F1": self.font}},
                "Contents": self.add(Stream(content, compress))}
        if annots:
            page["Annots"] = list(annots)
        self.set(ref, page)
        self.kids.append(ref)
        self.sizes.append(list(size))
        return ref

    def to_bytes(self, file_id: bytes, security: StandardSecurity = None) -> bytes:
        self.set(self.pages, {"Type": Name("Pages"), "Kids": self.kids,
                              "Count": len(self.kids)})
        objects = self.objects + [self.catalog, self.info]
        root, info = Ref(len(objects) - 1), Ref(len(objects))
        if security is not None:
            objects.append(security.dictionary())
        out = bytearray(HEADER)
        offsets = []
        for num, obj in enumerate(objects, 1):
            offsets.append(len(out))
            # The encryption dictionary itself (the last object) stays plain.
            plain = security is None or num == len(objects)
            crypt = None if plain else security.crypt_for(num)
            out += b"%d 0 obj\n" % num + serialize_indirect(obj, crypt) + b"\nendobj\n"
        xref_at = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
        trailer = {"Size": len(objects) + 1, "Root": root, "Info": info,
                   "ID": [HexBytes(file_id), HexBytes(file_id)]}
        if security is not None:
            trailer["Encrypt"] = Ref(len(objects))
        out += b"trailer\n" + serialize(trailer) + b"\nstartxref\n%d\n%%%%EOF\n" % xref_at
        return bytes(out)


def file_id_for(name: str) -> bytes:
    return hashlib.md5(b"quirepane fixture " + name.encode()).digest()


def page_entry(pdf: PdfFile) -> dict:
    return {"opens": True, "encrypted": False, "pages": len(pdf.sizes),
            "page_sizes": pdf.sizes}


# --------------------------------------------------------------------------
# Page content
# --------------------------------------------------------------------------

@dataclass(frozen=True)
class Line:
    x: float
    y: float
    size: float
    text: str


def text_ops(line: Line, font: str = "F1") -> bytes:
    return b"BT /%s %s Tf %s %s Td %s Tj ET\n" % (
        font.encode(), fmt_number(line.size), fmt_number(line.x),
        fmt_number(line.y), literal_string(line.text.encode("cp1252")))


def text_content(lines) -> bytes:
    return b"0 g\n" + b"".join(text_ops(line) for line in lines)


def body(lines, top: float, size: float = 12, leading: float = 18, x: float = 72):
    """Lines from top downwards; an empty string leaves a blank line."""
    return [Line(x, top - i * leading, size, text) for i, text in enumerate(lines) if text]


def heading(text: str, y: float = 780, size: float = 20) -> Line:
    return Line(72, y, size, text)


def count_words(lines) -> dict:
    counts = {}
    for line in lines:
        for word in line.text.lower().split():
            counts[word] = counts.get(word, 0) + 1
    return dict(sorted(counts.items()))


# --------------------------------------------------------------------------
# Fixtures: plain text and page sizes
# --------------------------------------------------------------------------

SELECTION_LINES = [Line(72, 700, 24, "first second third"),
                   Line(72, 660, 24, "fourth fifth")]

TEXT_PAGES = [
    SELECTION_LINES + body([
        "the quick brown fox jumps over the lazy dog",
        "a quirk of the layout keeps this line short",
        "plain words make search tests easy to count",
    ], top=600),
    body([
        "alpha is the first letter in many lists",
        "we repeat ALPHA in capitals here",
        "and Alpha with a capital at the start",
        "one quirk per page is the rule",
        "nothing else on this page matches",
    ], top=740),
    body([
        "this page talks about rivers and hills",
        "a small quirk hides in the middle",
        "the end of page three",
    ], top=740),
    body([
        "page four keeps to itself",
        "every line is made of plain words",
        "the quirk on this page sits at the bottom",
    ], top=740),
    body([
        "the last page brings alpha back once",
        "and closes with one more quirk",
    ], top=740),
]


def make_text_5p(name: str):
    pdf = PdfFile("Five pages of text")
    words = []
    for number, lines in enumerate(TEXT_PAGES, 1):
        lines = [heading(f"Page {number}")] + lines
        pdf.add_page(A4, text_content(lines))
        words.append(count_words(lines))
    entry = page_entry(pdf)
    entry["words"] = words
    entry["selection_lines"] = [
        {"page": 1, "text": line.text, "x": line.x, "baseline": line.y,
         "font_size": line.size} for line in SELECTION_LINES]
    return pdf.to_bytes(file_id_for(name)), entry


def single_page(title: str, size, lines):
    def make(name: str):
        pdf = PdfFile(title)
        pdf.add_page(size, text_content(lines))
        return pdf.to_bytes(file_id_for(name)), page_entry(pdf)
    return make


make_a4 = single_page("A4 portrait", A4, [
    heading("A4 portrait"), *body(["a single page of 595.28 by 841.89 points"], top=740)])
make_letter = single_page("US Letter", LETTER, [
    Line(72, 730, 20, "US Letter"), *body(["a single page of 612 by 792 points"], top=690)])
make_a4_landscape = single_page("A4 landscape", A4_LANDSCAPE, [
    Line(72, 530, 20, "A4 landscape"),
    *body(["a single page of 841.89 by 595.28 points"], top=490)])
make_label = single_page("Label", LABEL, [Line(88, 58, 36, "LABEL")])


# "target" at the corners and edges of two Letter pages: at 220 % a hit
# lies outside the view until it is scrolled to (poppler lists them from the
# top of each page down).
HIT_PAGES = [
    [Line(72, 740, 14, "target top left"), Line(470, 420, 14, "right target"),
     Line(430, 40, 14, "low target right")],
    [Line(300, 750, 14, "target at the top"), Line(72, 30, 14, "target bottom left")],
]


def make_hits_letter_2p(name: str):
    pdf = PdfFile("Hits at the edges")
    words = []
    for lines in HIT_PAGES:
        pdf.add_page(LETTER, text_content(lines))
        words.append(count_words(lines))
    entry = page_entry(pdf)
    entry["words"] = words
    return pdf.to_bytes(file_id_for(name)), entry


# A long document of small pages: more pages than three digits can number,
# and a search long enough for taps to arrive while it runs. "needle" stands
# on every third page from page 2, each time at another height, so that a
# hit painted on another page than its own shows.
LONG_PAGES = 1200
SMALL_PAGE = (360, 240)


def needle_pages():
    return [number for number in range(1, LONG_PAGES + 1) if number % 3 == 2]


def make_long_pages(name: str):
    pdf = PdfFile("Many small pages")
    words = []
    for number in range(1, LONG_PAGES + 1):
        lines = [Line(24, 210, 14, f"Page {number}"),
                 Line(24, 20, 9, "small print at the foot of the page")]
        if number % 3 == 2:
            lines.append(Line(40 + 60 * (number % 4), 170 - 40 * (number % 4), 12, "needle"))
        pdf.add_page(SMALL_PAGE, text_content(lines))
        words.append(count_words(lines))
    entry = page_entry(pdf)
    entry["words"] = words
    return pdf.to_bytes(file_id_for(name)), entry


# "mark" a dozen times on each of three pages, in two columns and drawn in
# an order that is neither top-down nor the reading order: poppler's own
# order of the hits on a page is not the order of the drawing operators.
SCATTERED_COLUMNS = (72, 330)


def scattered_lines(number: int):
    lines = []
    for row in range(6):
        for column, x in enumerate(SCATTERED_COLUMNS):
            y = 720 - row * 90 - column * 37 - number * 5
            lines.append(Line(x, y, 14, f"mark {number}.{row}.{column} mark"))
    # Drawn in a shuffled order (a fixed one per page).
    order = sorted(range(len(lines)), key=lambda i: ((i * 7 + number) % len(lines)))
    return [lines[i] for i in order]


def make_scattered_hits_3p(name: str):
    pdf = PdfFile("Scattered hits")
    words = []
    for number in range(1, 4):
        lines = scattered_lines(number)
        pdf.add_page(A4, text_content(lines))
        words.append(count_words(lines))
    entry = page_entry(pdf)
    entry["words"] = words
    return pdf.to_bytes(file_id_for(name)), entry


# Words that each search flag tells apart: case, whole words, accents, and a
# phrase broken over a line end; every page alike, so that several workers
# search them.
FLAG_LINES = [
    "Mark mark MARK marker remark",
    "caf\u00e9 cafe Caf\u00e9 CAFE",
    "a rolling",
    "stone gathers no moss",
]


def make_search_flags_4p(name: str):
    pdf = PdfFile("Search flags")
    words = []
    for number in range(1, 5):
        lines = [heading(f"Page {number}")] + body(FLAG_LINES, top=700)
        pdf.add_page(A4, text_content(lines))
        words.append(count_words(lines))
    entry = page_entry(pdf)
    entry["words"] = words
    return pdf.to_bytes(file_id_for(name)), entry


def make_mixed_3p(name: str):
    pdf = PdfFile("Mixed page sizes")
    for number, (size, label) in enumerate(
            [(A4, "A4 portrait"), (LETTER, "US Letter"), (A4_LANDSCAPE, "A4 landscape")], 1):
        top = size[1] - 72
        pdf.add_page(size, text_content([Line(72, top, 20, f"Page {number}"),
                                         Line(72, top - 30, 12, label)]))
    return pdf.to_bytes(file_id_for(name)), page_entry(pdf)


def make_translucent_2p(name: str):
    """Partly transparent marks, whose pixels are neither bare paper nor solid
    ink once drawn: fills at half and a fifth of full opacity overlapping, a
    multiply-blended group, an image whose soft mask runs from clear to
    solid, and text under a translucent band."""
    pdf = PdfFile("Translucent marks")
    width, height = 64, 16
    ramp = bytes(x * 255 // (width - 1) for _ in range(height) for x in range(width))
    colours = bytes(c for y in range(height) for x in range(width)
                    for c in (x * 4 % 256, y * 16 % 256, 255 - x * 4 % 256))
    mask = pdf.add(Stream(ramp, Type=Name("XObject"), Subtype=Name("Image"), Width=width, Height=height,
                          BitsPerComponent=8, ColorSpace=Name("DeviceGray")))
    image = pdf.add(Stream(colours, Type=Name("XObject"), Subtype=Name("Image"), Width=width, Height=height,
                           BitsPerComponent=8, ColorSpace=Name("DeviceRGB"), SMask=mask))
    group = pdf.add(Stream(b"0.9 0.6 0.1 rg 0 0 200 120 re f\n0.1 0.5 0.9 rg 60 40 200 120 re f\n",
                           Type=Name("XObject"), Subtype=Name("Form"), BBox=[0, 0, 300, 200],
                           Group={"Type": Name("Group"), "S": Name("Transparency")}))
    states = {"Half": {"Type": Name("ExtGState"), "ca": 0.5, "CA": 0.5},
              "Fifth": {"Type": Name("ExtGState"), "ca": 0.2},
              "Multiply": {"Type": Name("ExtGState"), "BM": Name("Multiply"), "ca": 0.7}}
    first = pdf.add_page(A4, b"1 0 0 rg 72 600 250 150 re f\n"
                             b"q /Half gs 0 0 1 rg 150 520 250 150 re f 0 0.6 0 RG 6 w 100 480 m 500 760 l S Q\n"
                             b"q /Fifth gs 0 0 0 rg 300 450 200 200 re f Q\n"
                             b"q /Multiply gs 1 0 0 1 100 200 cm /Fm1 Do Q\n"
                             b"q 400 0 0 100 100 60 cm /Im1 Do Q\n")
    resources = pdf.objects[first.num - 1]["Resources"]
    resources.update({"ExtGState": states, "XObject": {"Im1": image, "Fm1": group}})
    second = pdf.add_page(A4, text_content([heading("Under a band"), *body(["translucent marks over text"] * 6,
                                                                              top=740)])
                          + b"q /Half gs 1 0.8 0 rg 60 640 480 120 re f Q\n")
    pdf.objects[second.num - 1]["Resources"]["ExtGState"] = states
    return pdf.to_bytes(file_id_for(name)), page_entry(pdf)


# --------------------------------------------------------------------------
# Fixtures: text drawn glyph by glyph
# --------------------------------------------------------------------------

LABEL_4X6 = (288, 432)
GLYPH_FONTS = ["Helvetica", "Helvetica-Bold", "Times-Roman", "Times-Italic", "Courier", "Courier-Bold"]
PANGRAM = "Sphinx of black quartz, judge my vow! 0123456789 {}[]&%$#@"
# Around the size (about 9.7 points) where a glyph box at 300 dpi passes
# 50 pixels, and away from it either way.
GLYPH_SIZES = [5, 6.5, 8, 9, 9.5, 9.75, 10, 10.25, 11, 13, 17, 23]


def glyph_text(font: str, size: float, x: float, y: float, text: str, extra: bytes = b"") -> bytes:
    return b"BT /%s %s Tf %s%s %s Td %s Tj ET\n" % (
        font.encode(), fmt_number(size), extra, fmt_number(x), fmt_number(y),
        literal_string(text.encode("cp1252")))


def type3_font(pdf: PdfFile) -> Ref:
    """A Type 3 font of two glyphs: a square ("a") and a triangle ("b")."""
    square = pdf.add(Stream(b"800 0 0 0 750 750 d1 0 0 750 750 re f\n"))
    triangle = pdf.add(Stream(b"800 0 0 0 750 750 d1 0 0 m 750 0 l 375 750 l f\n"))
    return pdf.add({"Type": Name("Font"), "Subtype": Name("Type3"), "FontBBox": [0, 0, 750, 750],
                    "FontMatrix": [0.001, 0, 0, 0.001, 0, 0], "CharProcs": {"a": square, "b": triangle},
                    "Encoding": {"Type": Name("Encoding"), "Differences": [97, Name("a"), Name("b")]},
                    "FirstChar": 97, "LastChar": 98, "Widths": [800, 800], "Resources": {}})


def make_glyphs_4p(name: str):
    """Label pages (4 by 6 inches) of text that glyph caching can get wrong:
    six fonts (each its own font object) at twelve sizes each, so that more
    than sixteen fonts and sizes share a page and many glyphs share a font;
    twenty more font objects used one after the other, twice;
    sizes either side of the 50-pixel glyph box at 300 dpi; positions at
    every quarter pixel; rotated, skewed and scaled text; text under clips
    and over the page's edge; render modes 0 to 7; a state restored to an
    earlier font; a Type 3 font; colours, and a colour space that marks
    nothing."""
    pdf = PdfFile("Glyphs")
    fonts = {f"G{i}": pdf.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name(base),
                                "Encoding": Name("WinAnsiEncoding")})
             for i, base in enumerate(GLYPH_FONTS)}
    fonts["T3"] = type3_font(pdf)
    many_fonts = [pdf.add({"Type": Name("Font"), "Subtype": Name("Type1"),
                           "BaseFont": Name(GLYPH_FONTS[i % len(GLYPH_FONTS)]),
                           "Encoding": Name("WinAnsiEncoding")}) for i in range(20)]
    fonts.update({f"M{i}": ref for i, ref in enumerate(many_fonts)})
    tint = {"FunctionType": 2, "Domain": [0, 1], "C0": [0], "C1": [1], "N": 1}
    colour_spaces = {"Nothing": [Name("Separation"), Name("None"), Name("DeviceGray"), tint]}
    names = [f"G{i}" for i in range(len(GLYPH_FONTS))]

    # Page 1: every font at every size, each line starting a little further
    # across, so that the glyphs fall at every quarter pixel.
    first = bytearray(b"0 g\n")
    y = 420.0
    for size in GLYPH_SIZES:
        for i, font in enumerate(names):
            if i % 2 == 0 or size < 12:
                first += glyph_text(font, size, 4 + 0.07 * i + 0.03 * size, y, PANGRAM[: int(600 / size)],
                                    b"%s Tc " % fmt_number(0.011 * i))
                y -= size * 0.62 + 0.6
    # Page 2: turned, skewed, scaled, coloured and clipped text.
    second = bytearray()
    second += b"0.8 0 0 rg BT /G0 9 Tf 0.866 0.5 -0.5 0.866 30 250 Tm (Turned thirty degrees: quartz judge) Tj ET\n"
    second += b"0 0.5 0 rg BT /G2 9.5 Tf 0 1 -1 0 270 40 Tm (A quarter turn, straight up the label) Tj ET\n"
    second += b"0 0 0.9 rg BT /G4 8 Tf -1 0 0 -1 280 420 Tm (Upside down: black quartz vow) Tj ET\n"
    second += b"0.3 g BT /G1 11 Tf 1 0 0.35 1 10 380 Tm (Skewed across, sphinx of quartz) Tj ET\n"
    second += b"0.5 0 0.5 rg BT /G3 10 Tf 70 Tz 10 360 Td (Narrowed to seventy per cent) Tj 140 Tz 0 -14 Td (Widened) Tj ET\n"
    second += b"q 20 300 120 20 re W n 0 g " + glyph_text("G0", 23, 12, 303, "Cut by a clip") + b"Q\n"
    second += b"q 150 290 m 190 330 l 230 290 l h W n 0 0 1 rg " + glyph_text("G5", 17, 140, 296, "Triangle") + b"Q\n"
    second += b"0 g " + glyph_text("G2", 13, 220, 270, "Over the edge of the page")
    second += glyph_text("G4", 10, -30, 255, "Before the left edge of the label")
    second += glyph_text("G1", 12, 10, 427, "Above the top")
    y = 230
    for mode in range(8):
        second += b"q 0.9 0.4 0 rg 0 0.2 0.8 RG 0.4 w "
        second += glyph_text(names[mode % 6], 11, 10, y, f"Render mode {mode}: quartz", b"%d Tr " % mode)
        if mode >= 4:
            # Whatever the clip of the text left, painted over.
            second += b"0.6 g 0 %s 288 14 re f " % fmt_number(y - 3)
        second += b"Q\n"
        y -= 18
    second += b"/Nothing cs 1 scn " + glyph_text("G0", 12, 10, 60, "Marks nothing") + b"0 g\n"
    second += glyph_text("T3", 14, 10, 40, "abbaabab") + b"1 0 0 rg " + glyph_text("T3", 30, 150, 30, "ba")
    # Page 3: a state restored to an earlier font, then the fonts again
    # interleaved (the font engine keeps sixteen: older ones are made anew).
    third = bytearray(b"0 g BT /G0 9 Tf 10 410 Td (Outer font, nine points) Tj "
                      b"q /G3 20 Tf 0 -22 Td (Inner, twenty) Tj Q (, the outer font again) Tj ET\n")
    # Twenty font objects, each a file of the font engine's own, used once
    # each and then again: the engine has let the first ones go by then,
    # and made others where they were.
    y = 380.0
    for round_number in range(2):
        for i in range(len(many_fonts)):
            third += glyph_text(f"M{i}", 8, 10 + 90 * (i % 3), y, f"M{i} judge my vow")
            if i % 3 == 2:
                y -= 7
        y -= 7
    y = 300.0
    for round_number in range(3):
        for size in GLYPH_SIZES[:8]:
            for font in names:
                third += glyph_text(font, size, 5 + round_number * 0.13, y, f"{font} {size} quartz judge vow",
                                    b"%.3f %.3f %.3f rg " % (0.1 * round_number, 0.02 * size, 0))
                y -= 0.9
        y -= 4
    # Page 4: the first page again, on a device that has drawn them all.
    pages = [first, second, third, first]
    for content in pages:
        ref = pdf.add_page(LABEL_4X6, bytes(content))
        resources = pdf.objects[ref.num - 1]["Resources"]
        resources["Font"] = dict(fonts)
        resources["ColorSpace"] = colour_spaces
    return pdf.to_bytes(file_id_for(name)), page_entry(pdf)


# --------------------------------------------------------------------------
# Fixtures: slow pages
# --------------------------------------------------------------------------

HEAVY_SHAPES = 8000  # one page takes about 0.8 s in pdftoppm -r 158
SHADES = [f"{v / 255:.2f}" for v in range(256)]


def heavy_content(seed: bytes, shapes: int) -> bytes:
    """Many small filled and stroked curves and boxes in varied colours."""
    noise = hashlib.shake_256(seed).digest(shapes * 8)
    ops = ["0.4 w"]
    for i in range(0, len(noise), 8):
        r, g, b, px, py, dx, dy, kind = noise[i:i + 8]
        x, y = px * 570 // 255 + 4, py * 818 // 255 + 4
        w, h = dx % 24 + 3, dy % 24 + 3
        ops.append(f"{SHADES[r]} {SHADES[g]} {SHADES[b]} rg "
                   f"{SHADES[b]} {SHADES[r]} {SHADES[g]} RG")
        if kind & 1:
            ops.append(f"{x} {y} {w} {h} re B")
        else:
            ops.append(f"{x} {y} m {x + w} {y + h} {x - h} {y + w} {x + w} {y} c "
                       f"{x + w // 2} {y - h} {x - w} {y + h // 2} {x} {y} c B")
    return "\n".join(ops).encode() + b"\n"


def make_heavy_3p(name: str):
    pdf = PdfFile("Slow pages")
    for number in (1, 2, 3):
        shapes = heavy_content(b"heavy page %d" % number, HEAVY_SHAPES)
        label = b"1 1 1 rg 60 760 200 50 re f\n" + text_content(
            [Line(72, 772, 36, f"Heavy {number}")])
        pdf.add_page(A4, shapes + label, compress=True)
    return pdf.to_bytes(file_id_for(name)), page_entry(pdf)


# --------------------------------------------------------------------------
# Fixtures: forms
# --------------------------------------------------------------------------

FIELD_FLAGS = {"text": 0, "multiline": 1 << 12, "fileselect": 1 << 20}
FIELD_DA = "/Helv 12 Tf 0 g"
CHECK_DA = "/ZaDb 0 Tf 0 g"


@dataclass(frozen=True)
class Field:
    name: str
    kind: str          # text, multiline, fileselect or checkbox
    page: int          # 1-based
    rect: tuple        # x1, y1, x2, y2 in points
    value: str = ""    # text value, or "Off" / "Yes" for check boxes


def border_ops(w: float, h: float) -> bytes:
    """White background with a one point black frame, as /MK and /BS describe."""
    return b"1 g 0 0 %s %s re f 0 G 1 w 0.5 0.5 %s %s re S\n" % (
        fmt_number(w), fmt_number(h), fmt_number(w - 1), fmt_number(h - 1))


def text_appearance(field: Field, w: float, h: float) -> bytes:
    """Border and value of a text field, one line of text per value line."""
    clip = b"/Tx BMC q 1 1 %s %s re W n\n" % (fmt_number(w - 2), fmt_number(h - 2))
    ops = border_ops(w, h) + clip
    if field.value:
        first = h - 15 if field.kind == "multiline" else (h - 12) / 2 + 3
        shown = b" Tj T* ".join(literal_string(part.encode("cp1252"))
                                for part in field.value.split("\n"))
        ops += b"BT %s 14 TL 2 %s Td %s Tj ET\n" % (FIELD_DA.encode(), fmt_number(first), shown)
    return ops + b"Q EMC\n"


def check_appearance(w: float, h: float, checked: bool) -> bytes:
    """Frame only when off; frame and a drawn tick mark when on."""
    ops = border_ops(w, h)
    if checked:
        ops += (f"0 G 1.5 w 1 J 1 j {w * 0.2:.2f} {h * 0.5:.2f} m "
                f"{w * 0.42:.2f} {h * 0.22:.2f} l {w * 0.8:.2f} {h * 0.8:.2f} l S\n").encode()
    return ops


def appearance(pdf: PdfFile, content: bytes, w: float, h: float, fonts: dict) -> Ref:
    return pdf.add(Stream(content, Type=Name("XObject"), Subtype=Name("Form"),
                          BBox=[0, 0, w, h], Resources={"Font": fonts}))


def widget(pdf: PdfFile, field: Field, page: Ref, fonts: dict) -> Ref:
    x1, y1, x2, y2 = field.rect
    w, h = x2 - x1, y2 - y1
    entries = {"Type": Name("Annot"), "Subtype": Name("Widget"), "T": field.name,
               "P": page, "F": 4, "Rect": list(field.rect),
               "BS": {"W": 1, "S": Name("S")},
               "MK": {"BC": [0, 0, 0], "BG": [1, 1, 1]}}
    if field.kind == "checkbox":
        on = appearance(pdf, check_appearance(w, h, True), w, h, fonts)
        off = appearance(pdf, check_appearance(w, h, False), w, h, fonts)
        entries.update(FT=Name("Btn"), V=Name(field.value), AS=Name(field.value),
                       DA=CHECK_DA, AP={"N": {"Yes": on, "Off": off}})
        entries["MK"]["CA"] = "4"
    else:
        normal = appearance(pdf, text_appearance(field, w, h), w, h, fonts)
        entries.update(FT=Name("Tx"), V=field.value, DA=FIELD_DA, AP={"N": normal})
        if FIELD_FLAGS[field.kind]:
            entries["Ff"] = FIELD_FLAGS[field.kind]
    return pdf.add(entries)


def field_entry(field: Field, size) -> dict:
    pw, ph = size
    x1, y1, x2, y2 = field.rect
    normalised = [x1 / pw, (ph - y2) / ph, (x2 - x1) / pw, (y2 - y1) / ph]
    return {"name": field.name, "kind": field.kind, "page": field.page,
            "rect": list(field.rect), "rect_normalized": [round(v, 6) for v in normalised],
            "value": field.value}


def build_form(title: str, pages, fields, extra=lambda number: b""):
    """pages: list of text lines per A4 page; fields are placed on their page;
    extra(page number) is appended to that page's content."""
    pdf = PdfFile(title)
    zapf = pdf.add(ZAPF_DINGBATS)
    fonts = {"Helv": pdf.font, "ZaDb": zapf}
    page_refs = [pdf.reserve() for _ in pages]
    widgets = [(field, widget(pdf, field, page_refs[field.page - 1], fonts))
               for field in fields]
    for number, (ref, lines) in enumerate(zip(page_refs, pages), 1):
        annots = [w for field, w in widgets if field.page == number]
        pdf.add_page(A4, text_content(lines) + extra(number), annots=annots, ref=ref)
    pdf.catalog["AcroForm"] = {"Fields": [w for _, w in widgets],
                               "NeedAppearances": True, "DA": FIELD_DA,
                               "DR": {"Font": fonts}}
    entry = page_entry(pdf)
    entry["fields"] = [field_entry(field, A4) for field in fields]
    return pdf, entry


FORM_FIELDS = [
    Field("name", "text", 1, (160, 720, 460, 744), "Ada"),
    Field("notes", "multiline", 1, (160, 560, 460, 700)),
    Field("attachment", "fileselect", 1, (160, 500, 460, 524)),
    Field("agree", "checkbox", 1, (160, 450, 178, 468), "Off"),
    Field("subscribe", "checkbox", 2, (160, 720, 178, 738), "Off"),
]

FORM_PAGES = [
    [heading("Form page 1"), Line(72, 728, 12, "Name"), Line(72, 688, 12, "Notes"),
     Line(72, 508, 12, "Attachment"), Line(72, 454, 12, "I agree")],
    [heading("Form page 2"), Line(72, 724, 12, "Subscribe")],
    [heading("Form page 3"), *body(["this page has no fields", "only a few lines of text"],
                                   top=740)],
]


def make_forms(name: str):
    pdf, entry = build_form("Form fields", FORM_PAGES, FORM_FIELDS)
    return pdf.to_bytes(file_id_for(name)), entry


# Six pages that poppler reports on whenever it reads one: each ends with an
# operator it does not know, named after the page ("quirepanemark3" on page
# 3). Text fields stand on pages 2 and 5.
MARKED_FIELDS = [
    Field("code", "text", 2, (160, 700, 460, 724), "kept value"),
    Field("remarks", "multiline", 5, (160, 560, 460, 700)),
]


def make_marked_6p(name: str):
    pages = [[heading(f"Marked page {number}"),
              *body(["every page carries one marker word"], top=740)]
             for number in range(1, 7)]
    pdf, entry = build_form("Marked pages", pages, MARKED_FIELDS,
                            extra=lambda number: b"quirepanemark%d\n" % number)
    return pdf.to_bytes(file_id_for(name)), entry


# --------------------------------------------------------------------------
# Fixtures: encryption
# --------------------------------------------------------------------------

PERMISSIONS = -3904


def encrypted(title: str, user_password: str, owner_password: str):
    def make(name: str):
        pdf = PdfFile(title)
        for number in (1, 2):
            pdf.add_page(A4, text_content([heading(f"Page {number}"), *body(
                [f"this is protected page {number}", "the words are stored encrypted"],
                top=740)]))
        file_id = file_id_for(name)
        security = StandardSecurity(user_password, owner_password, PERMISSIONS, file_id)
        entry = page_entry(pdf)
        entry.update(encrypted=True, user_password=user_password,
                     owner_password=owner_password, permissions=PERMISSIONS)
        return pdf.to_bytes(file_id, security), entry
    return make


make_locked = encrypted("Locked document", "secret", "owner")
make_owner_only = encrypted("Owner password only", "", "owner")


# --------------------------------------------------------------------------
# Fixtures: the bundled sample
# --------------------------------------------------------------------------

SAMPLE_FIELDS = [
    Field("Label text", "text", 2, (160, 680, 460, 704), "Hello"),
    Field("Copies", "text", 2, (160, 640, 220, 664), "1"),
    Field("Notes", "multiline", 2, (160, 500, 460, 620)),
]

SAMPLE_PAGES = [
    [Line(72, 760, 28, "Quirepane sample"), *body([
        "This short document shows how pages, text and forms look",
        "on the device. It has three pages and a small form.",
        "",
        "Printing labels",
        "A label printer takes one small page per label. Open the label",
        "file, check the preview and send it to the printer. Each label",
        "is printed at its real size, so a 4 by 2 inch label page comes",
        "out exactly as wide and as tall as the roll.",
        "",
        "Search for the word label to see every place it is used.",
    ], top=710)],
    [heading("A small form"), Line(72, 688, 12, "Label text"), Line(72, 648, 12, "Copies"),
     Line(72, 608, 12, "Notes"),
     *body(["Tap a field to type into it. The values stay with the document."], top=460)],
    [heading("More to read"), *body([
        "A document may mix page sizes, for example a letter page",
        "followed by a label page. Each page keeps its own size, so",
        "what is printed matches what is shown here.",
        "",
        "That is all for this sample. Open your own label files next.",
    ], top=740)],
]


def make_sample(name: str):
    pdf, entry = build_form("Quirepane sample", SAMPLE_PAGES, SAMPLE_FIELDS)
    return pdf.to_bytes(file_id_for(name)), entry


# --------------------------------------------------------------------------
# Fixtures: hostile pages
# --------------------------------------------------------------------------

SLOW_IMAGES = 400  # each draws a 3000 x 3000 image: tens of seconds in all


def make_slow_2p(name: str):
    """Page 1 is slow to draw: an image claiming 3000 by 3000 pixels from 16
    bytes, drawn again and again. poppler reports its first operator, which it
    does not know ("quirepaneslow"), as soon as it starts drawing the page.
    Page 2 is plain text."""
    pdf = PdfFile("Slow page")
    image = pdf.add(Stream(b"\x80" * 16, Type=Name("XObject"), Subtype=Name("Image"),
                           Width=3000, Height=3000, BitsPerComponent=8,
                           ColorSpace=Name("DeviceGray")))
    draw = b"q 500 0 0 700 48 70 cm /Im1 Do Q\n" * SLOW_IMAGES
    label = text_content([Line(72, 790, 24, "Slow page")])
    first = pdf.add_page(A4, b"quirepaneslow\n" + draw + label, compress=True)
    pdf.objects[first.num - 1]["Resources"]["XObject"] = {"Im1": image}
    pdf.add_page(A4, text_content([heading("Quick page"), *body(["nothing slow here"], top=740)]))
    return pdf.to_bytes(file_id_for(name)), page_entry(pdf)


SLOW_PAGES = 300
SLOW_PAGE_IMAGES = 8


def make_slow_pages(name: str):
    """Many label-sized pages, each slow to draw (an image claiming 3000 by
    3000 pixels from 16 bytes, drawn a few times, under the page number):
    a print job of all of them lasts a minute or more, one page a fraction
    of a second."""
    pdf = PdfFile("Slow pages")
    image = pdf.add(Stream(b"\x80" * 16, Type=Name("XObject"), Subtype=Name("Image"),
                           Width=3000, Height=3000, BitsPerComponent=8,
                           ColorSpace=Name("DeviceGray")))
    draw = b"q 240 0 0 380 24 26 cm /Im1 Do Q\n" * SLOW_PAGE_IMAGES
    for number in range(1, SLOW_PAGES + 1):
        label = text_content([Line(24, 410, 14, f"Page {number}")])
        page = pdf.add_page((288, 432), draw + label, compress=True)
        pdf.objects[page.num - 1]["Resources"]["XObject"] = {"Im1": image}
    return pdf.to_bytes(file_id_for(name)), page_entry(pdf)


def make_unstoppable_2p(name: str, side: int = 30000, last: bool = False):
    """Page 1 (page 2 when last) draws one image claiming side by side
    pixels from 16 bytes: a single drawing operator that runs for seconds
    (30,000) or a minute (100,000), which poppler cannot be asked to stop.
    The other page is plain text."""
    pdf = PdfFile("Unstoppable page")
    image = pdf.add(Stream(b"\x80" * 16, Type=Name("XObject"), Subtype=Name("Image"),
                           Width=side, Height=side, BitsPerComponent=8,
                           ColorSpace=Name("DeviceGray")))
    quick = text_content([heading("Quick page"), *body(["nothing slow here"], top=740)])
    if last:
        pdf.add_page(A4, quick)
    slow = pdf.add_page(A4, b"q 500 0 0 700 48 70 cm /Im1 Do Q\n", compress=True)
    pdf.objects[slow.num - 1]["Resources"]["XObject"] = {"Im1": image}
    if not last:
        pdf.add_page(A4, quick)
    return pdf.to_bytes(file_id_for(name)), page_entry(pdf)


def make_noisy(name: str):
    """One page with a thousand operators poppler does not know, each of which
    it reports as an error when it draws the page."""
    pdf = PdfFile("Noisy page")
    noise = b"quirepanenoise\n" * 1000
    pdf.add_page(A4, noise + text_content([heading("Noisy page")]), compress=True)
    return pdf.to_bytes(file_id_for(name)), page_entry(pdf)


HUGE_PAGE = (10000, 10000)


def make_huge_page(name: str):
    """One page of 10,000 by 10,000 points: 2.4 GB as one image at 220 %."""
    pdf = PdfFile("Huge page")
    pdf.add_page(HUGE_PAGE, text_content([Line(1000, 9000, 400, "enormous"),
                                          Line(6000, 1000, 400, "corner")]))
    entry = page_entry(pdf)
    entry["words"] = [{"enormous": 1, "corner": 1}]
    return pdf.to_bytes(file_id_for(name)), entry


def make_odd_boxes(name: str):
    """Pages whose MediaBox is absurd: 1e30 points square, endless (a number
    of 400 digits), a thin strip and a negative width."""
    pdf = PdfFile("Odd page boxes")
    boxes = [[0, 0, 1e30, 1e30], None, [0, 0, 1e7, 2], [0, 0, -5000, 300]]
    for box in boxes:
        ref = pdf.add_page(A4, text_content([Line(72, 700, 24, "odd box")]))
        pdf.objects[ref.num - 1]["MediaBox"] = box
    data = pdf.to_bytes(file_id_for(name))
    data = data.replace(b"/MediaBox null", b"/MediaBox [0 0 1" + b"0" * 400 + b" 10]")
    entry = {"opens": True, "encrypted": False, "pages": len(boxes)}
    return data, entry


# --------------------------------------------------------------------------
# Output
# --------------------------------------------------------------------------

def broken(data: bytes):
    return data, {"opens": False, "encrypted": False, "pages": 0, "page_sizes": []}


def write_fixtures(out_dir: Path) -> None:
    out_dir.mkdir(parents=True, exist_ok=True)
    makers = {
        "text-5p.pdf": make_text_5p, "a4.pdf": make_a4, "letter.pdf": make_letter,
        "a4-landscape.pdf": make_a4_landscape, "label.pdf": make_label,
        "mixed-3p.pdf": make_mixed_3p, "hits-letter-2p.pdf": make_hits_letter_2p, "heavy-3p.pdf": make_heavy_3p,
        "forms.pdf": make_forms, "locked.pdf": make_locked,
        "owner-only.pdf": make_owner_only, "sample.pdf": make_sample,
        "marked-6p.pdf": make_marked_6p, "long-1200p.pdf": make_long_pages,
    }
    makers.update({"slow-2p.pdf": make_slow_2p, "slow-300p.pdf": make_slow_pages,
                   "unstoppable-2p.pdf": make_unstoppable_2p,
                   "unstoppable-long-2p.pdf": lambda name: make_unstoppable_2p(name, 100000),
                   "unstoppable-last-2p.pdf": lambda name: make_unstoppable_2p(name, 100000, True),
                   "huge-page.pdf": make_huge_page,
                   "odd-boxes.pdf": make_odd_boxes, "noisy.pdf": make_noisy,
                   "scattered-hits-3p.pdf": make_scattered_hits_3p,
                   "search-flags-4p.pdf": make_search_flags_4p,
                   "translucent-2p.pdf": make_translucent_2p, "glyphs-4p.pdf": make_glyphs_4p})
    files = {name: make(name) for name, make in makers.items()}
    files["empty.pdf"] = broken(b"")
    files["not-a-pdf.pdf"] = broken(b"this is plain text, not a PDF\n")
    files["truncated.pdf"] = broken(files["text-5p.pdf"][0][:40])
    files["odd name [%2] \u00e9.pdf"] = files["a4.pdf"]
    for name, (data, _) in files.items():
        (out_dir / name).write_bytes(data)
    description = {name: entry for name, (_, entry) in files.items()}
    (out_dir / "fixtures.json").write_text(
        json.dumps(description, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")


def main(argv) -> int:
    if len(argv) != 2:
        print(f"usage: {argv[0]} OUTPUT_DIR", file=sys.stderr)
        return 2
    write_fixtures(Path(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
