"""Pixel checks of the installer window in a screenshot (see e2e_window_wiring.sh).

usage:
  wiring_check.py picture SHOT L,T,R,B EXPECTED.bmp OTHER.bmp...
      the button at L,T,R,B (screen pixels) shows the normal cell of EXPECTED, scaled to the
      button's size: it is nearer to it than to any OTHER picture, and near in itself.
  wiring_check.py colours SHOT L,T,R,B BACK_HEX blue|plain
      the control at L,T,R,B is drawn on BACK (most of its pixels) with text that is blue
      (0, 0, 255) or plain (not blue). A BACK of !HEX: drawn on one colour that is not HEX.
Prints what it measured; exits 1 when the check fails.
"""
import sys
from collections import Counter

from PIL import Image


def box(text):
    return tuple(int(v) for v in text.split(","))


def normal_cell(path, size):
    strip = Image.open(path).convert("RGB")
    cell = strip.crop((0, 0, strip.width // 3, strip.height))
    # StretchBlt into a larger button repeats source pixels: the nearest neighbour.
    return cell.resize(size, Image.NEAREST)


def distance(a, b):
    pixels = list(zip(a.getdata(), b.getdata()))
    return sum(abs(p - q) for x, y in pixels for p, q in zip(x, y)) / (3.0 * len(pixels))


def check_picture(shot, rect, expected, others):
    seen = shot.crop(rect)
    near = distance(seen, normal_cell(expected, seen.size))
    print("%s: %.1f" % (expected, near))
    ok = near < 12
    for other in others:
        far = distance(seen, normal_cell(other, seen.size))
        print("%s: %.1f" % (other, far))
        ok = ok and far > near
    return ok


def bluish(p):
    return p[2] > p[0] + 80 and p[2] > p[1] + 80


def colour(hex_text):
    return tuple(int(hex_text[i:i + 2], 16) for i in (0, 2, 4))


def check_colours(shot, rect, back_hex, text):
    pixels = list(shot.crop(rect).getdata())
    if back_hex.startswith("!"):
        back = Counter(pixels).most_common(1)[0][0]
        print("background %s" % (back,))
        if back == colour(back_hex[1:]):
            return False
    else:
        back = colour(back_hex)
    on_back = [p for p in pixels if max(abs(a - b) for a, b in zip(p, back)) <= 3]
    ink = [p for p in pixels if max(abs(a - b) for a, b in zip(p, back)) > 40]
    blue = [p for p in ink if bluish(p)]
    print("pixels %d, on the background %d, text %d, blue text %d"
          % (len(pixels), len(on_back), len(ink), len(blue)))
    ok = len(on_back) * 2 > len(pixels) and len(ink) > 0
    if text == "blue":
        return ok and len(blue) * 2 > len(ink)
    return ok and not blue


def main():
    what, shot = sys.argv[1], Image.open(sys.argv[2]).convert("RGB")
    rect = box(sys.argv[3])
    if what == "picture":
        ok = check_picture(shot, rect, sys.argv[4], sys.argv[5:])
    else:
        ok = check_colours(shot, rect, sys.argv[4], sys.argv[5])
    sys.exit(0 if ok else 1)


main()
