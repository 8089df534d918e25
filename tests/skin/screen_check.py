"""Pixel checks of a screenshot of the skinned dialog (see skin_screen_test.sh).

usage: screen_check.py SHOT REPORT BACKDROP_HEX FILL_BMP [caret]
Prints one line per failed check and exits 1 when any failed.
"""
import math
import sys
from PIL import Image

PICTURE_W, PICTURE_H = 502, 371
PANEL = (242, 245, 248)  # the picture's lower panel, under (250, 300)


DIALOG_OPACITY = 5


def through_dialog(seen, desktop):
    """Whether seen is the desktop behind the dialog at its opacity, whatever the dialog holds."""
    for c, d in zip(seen, desktop):
        lowest = d * (255 - DIALOG_OPACITY) / 255
        if not math.floor(lowest) <= c <= math.ceil(lowest + DIALOG_OPACITY):
            return False
    return True


def rect(text):
    return tuple(int(v) for v in text.split(","))


def main():
    shot = Image.open(sys.argv[1]).convert("RGB")
    report = open(sys.argv[2]).read().split("\n")
    backdrop = tuple(int(sys.argv[3][i:i + 2], 16) for i in (0, 2, 4))
    ready = [l for l in report if l.startswith("ready ")][-1]
    fields = dict(item.split("=") for item in ready.split()[1:])
    left, top, right, bottom = rect(fields["dialog"])
    failures = []

    def pixel(x, y):
        return shot.getpixel((x, y))

    # The picture's transparent corners show the desktop, not the nearly invisible dialog. The
    # dialog lies under them at its opacity of 5, so once the window system shows the dialog's
    # own (unpainted) pixels there, each channel of the desktop may move by its 5/255 share:
    # from d * 250/255 (a black dialog) to that plus 5 (a white one). An opaque dialog, or a
    # companion that is not fully transparent there, leaves that range.
    for x, y in [(left, top), (right - 1, top), (left, bottom - 1), (right - 1, bottom - 1),
                 (left + 1, top + 1), (right - 2, bottom - 2)]:
        if not through_dialog(pixel(x, y), backdrop):
            failures.append("corner %d,%d shows %s, not the desktop %s" % (x, y, pixel(x, y), backdrop))

    # Inside, the picture itself at full opacity (stretched to the window).
    sx, sy = (right - left) / PICTURE_W, (bottom - top) / PICTURE_H
    inside = pixel(left + int(250 * sx), top + int(300 * sy))
    if max(abs(a - b) for a, b in zip(inside, PANEL)) > 6:
        failures.append("panel shows %s, not the picture's %s" % (inside, PANEL))

    # No control is a black or garbage rectangle: its snapshot is mostly not pure black.
    for line in report:
        if line.startswith("child="):
            l, t, r, b = rect(line[6:])
            box = shot.crop((l, t, r, b))
            pixels = list(box.getdata())
            black = sum(1 for p in pixels if p == (0, 0, 0))
            if pixels and black * 2 > len(pixels):
                failures.append("control %s is mostly black" % line[6:])

    # The progress strip, a child panel, shows its own picture child (the fill bitmap).
    fill = Image.open(sys.argv[4]).convert("RGB")
    strip = [l for l in report if l.startswith("strip=")][-1]
    l, t, r, b = rect(strip[6:])
    for dx in (2, (r - l) // 2, r - l - 3):
        seen, wanted = pixel(l + dx, t + 3), fill.getpixel((dx, 3))
        if max(abs(a - c) for a, c in zip(seen, wanted)) > 8:
            failures.append("strip at +%d shows %s, not its fill %s" % (dx, seen, wanted))

    if len(sys.argv) > 5 and sys.argv[5] == "caret":
        caret = [l for l in report if l.startswith("caret=")][-1]
        x, y, h = rect(caret[6:])
        column = [pixel(x, y + i) for i in range(h)]
        if any(p != (0, 0, 0) for p in column):
            failures.append("caret column at %d,%d+%d is %s" % (x, y, h, column))
        if pixel(x + 3, y + h // 2) == (0, 0, 0):
            failures.append("the caret line is wider than one pixel")

    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


main()
