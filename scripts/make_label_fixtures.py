#!/usr/bin/python3
"""Label fixtures with barcodes, drawn with reportlab: Code 128 at 0.25 and
0.33 mm modules, EAN-13 and QR on a 4 by 6 inch label (label-barcodes.pdf),
and the same drawing twice as large on an 8 by 12 inch page
(label-barcodes-large.pdf), which fit to page brings back to the label's
size. Without reportlab nothing is written and the script says so; the
tests that need these files then skip."""

import json
import sys
from pathlib import Path

try:
    from reportlab.graphics import renderPDF
    from reportlab.graphics.barcode import code128, eanbc, qr
    from reportlab.graphics.shapes import Drawing
    from reportlab.lib.units import inch, mm
    from reportlab.pdfgen import canvas
except ImportError:
    reportlab = None
else:
    reportlab = True

# What each barcode holds, as zbarimg reports it.
CODES = {
    "CODE-128:QP025": ("code128", 0.25),
    "CODE-128:QP033": ("code128", 0.33),
    "EAN-13:4006381333931": ("ean13", 0.33),
    "QR-Code:quirepane label": ("qr", 0.5),
}


def draw_label(pdf, scale):
    """The barcodes on a 4 by 6 inch label, times scale."""
    pdf.scale(scale, scale)
    y = 6 * inch - 0.6 * inch
    left = 0.3 * inch
    for text, (kind, module) in CODES.items():
        value = text.split(":", 1)[1]
        if kind == "code128":
            code = code128.Code128(value, barWidth=module * mm, barHeight=0.8 * inch, quiet=True,
                                   lquiet=10 * module * mm, rquiet=10 * module * mm, humanReadable=False)
            y -= 0.9 * inch
            code.drawOn(pdf, left, y)
        elif kind == "ean13":
            widget = eanbc.Ean13BarcodeWidget(value, barWidth=module * mm, barHeight=0.8 * inch, humanReadable=False)
            bounds = widget.getBounds()
            drawing = Drawing(bounds[2] - bounds[0], bounds[3] - bounds[1])
            drawing.add(widget)
            y -= 1.0 * inch
            renderPDF.draw(drawing, pdf, left, y)
        else:
            widget = qr.QrCodeWidget(value, barLevel="M")
            bounds = widget.getBounds()
            side = 1.4 * inch
            drawing = Drawing(side, side, transform=[side / (bounds[2] - bounds[0]), 0, 0,
                                                     side / (bounds[3] - bounds[1]), 0, 0])
            drawing.add(widget)
            y -= 1.6 * inch
            renderPDF.draw(drawing, pdf, left, y)


def make(path, scale):
    pdf = canvas.Canvas(str(path), pagesize=(4 * inch * scale, 6 * inch * scale), invariant=1)
    draw_label(pdf, scale)
    pdf.showPage()
    pdf.save()


def main(argv):
    out = Path(argv[1]) if len(argv) > 1 else Path(".")
    out.mkdir(parents=True, exist_ok=True)
    # The build's mark that the script ran, with or without reportlab.
    (out / "label-fixtures.stamp").write_text("reportlab\n" if reportlab else "no reportlab\n")
    if not reportlab:
        print("reportlab is missing: no label fixtures", file=sys.stderr)
        return 0
    make(out / "label-barcodes.pdf", 1)
    make(out / "label-barcodes-large.pdf", 2)
    (out / "label-barcodes.json").write_text(json.dumps(sorted(CODES), indent=1) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
