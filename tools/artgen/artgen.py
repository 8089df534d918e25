#!/usr/bin/python3
"""Draws every picture of dedovizo.exe into res/art/.

    tools/artgen/artgen.py [OUTDIR]

The output is deterministic for a given Pillow version and font file: nothing random is used
without a fixed seed. Everything is drawn at SS times its size and reduced with a box filter, so
edges are smooth while flat areas keep their exact colours (the controls paint their own
backgrounds in those colours, so they must match to the last bit).

The button bitmaps are opaque: the window shows them as snapshots over the background. Each
button therefore carries the background that lies under it in the window, cut out of the finished
background picture at the place the dialog template puts it, and the background is kept flat or
changes only slowly around every button so that small shifts of a few pixels (other dialog font
metrics, the scale factor) do not show.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # keep the source folder clean

from PIL import Image

import layout as L
import shapes

SS = 4  # supersampling factor


def reduce(img, size):
    return img.resize(size, Image.BOX)


# ----------------------------------------------------------------------------------------------
# File writers


def write_bmp32(img, path):
    """32 bits per pixel, BI_RGB, bottom-up rows, alpha in the fourth byte of each pixel."""
    img = img.convert("RGBA")
    w, h = img.size
    pixels = img.tobytes("raw", "BGRA")
    row = w * 4
    data = b"".join(pixels[y * row:(y + 1) * row] for y in range(h - 1, -1, -1))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + data)


def dib_entry(img):
    """One icon image: a BITMAPINFOHEADER of double height, BGRA rows bottom-up, then the
    1-bit AND mask (set where the pixel is fully transparent), rows padded to 32 bits."""
    w, h = img.size
    pixels = img.tobytes("raw", "BGRA")
    row = w * 4
    xor = b"".join(pixels[y * row:(y + 1) * row] for y in range(h - 1, -1, -1))
    alpha = img.getchannel("A")
    mask_row = ((w + 31) // 32) * 4
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(w):
            if alpha.getpixel((x, y)) == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + xor + bytes(mask)


def write_ico(images, path):
    entries = [dib_entry(im) for im in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for im, data in zip(images, entries):
        w, h = im.size
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(entries))


def write_png(img, path):
    img.save(path, "PNG", optimize=True)


# ----------------------------------------------------------------------------------------------
# Pictures


def background():
    """The 502 x 371 window picture: a rounded card with a soft shadow on a transparent margin."""
    W, H = L.BACKGROUND_SIZE
    big = Image.new("RGBA", (W * SS, H * SS), (0, 0, 0, 0))
    shapes.draw_card(big, SS)
    return reduce(big, (W, H))


def button_cells(bg, place, cell, draw_cell):
    """A strip of three cells (normal, hover, pressed); each holds the background found under
    the button at place, with the button drawn over it by draw_cell(img, state, scale)."""
    cw, ch = cell
    strip = Image.new("RGBA", (cw * 3, ch))
    under = bg.crop((place[0], place[1], place[0] + cw, place[1] + ch)).convert("RGB")
    for state in range(3):
        big = under.resize((cw * SS, ch * SS), Image.NEAREST).convert("RGBA")
        draw_cell(big, state, SS)
        small = reduce(big, (cw, ch)).convert("RGB").convert("RGBA")
        strip.paste(small, (state * cw, 0))
    return strip


def all_pictures(outdir):
    bg = background()
    write_png(bg, os.path.join(outdir, "background.png"))

    def strip(name, key, painter):
        place, cell = L.BUTTONS[key]
        write_bmp32(button_cells(bg, place, cell, painter), os.path.join(outdir, name))

    strip("minimize.bmp", "minimize", shapes.minimize_cell)
    strip("close.bmp", "close", shapes.close_cell)
    strip("start.bmp", "start", shapes.action_cell("开始安装", "start", enabled=True))
    strip("start_disabled.bmp", "start", shapes.action_cell("开始安装", "start", enabled=False))
    strip("pause.bmp", "start", shapes.action_cell("暂停安装", "pause", enabled=True))
    strip("continue.bmp", "start", shapes.action_cell("继续安装", "start", enabled=True))
    strip("agree_checked.bmp", "agree", shapes.checkbox_cell(checked=True))
    strip("agree_unchecked.bmp", "agree", shapes.checkbox_cell(checked=False))
    strip("change_path.bmp", "change_path", shapes.change_path_cell)

    write_bmp32(shapes.progress_fill(SS), os.path.join(outdir, "progress_fill.bmp"))
    write_bmp32(shapes.progress_marker(SS), os.path.join(outdir, "progress_marker.bmp"))
    write_ico([shapes.app_icon(size, SS) for size in (16, 32, 48)],
              os.path.join(outdir, "dedovizo.ico"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "res", "art")
    os.makedirs(outdir, exist_ok=True)
    all_pictures(outdir)


if __name__ == "__main__":
    main()
