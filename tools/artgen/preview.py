#!/usr/bin/python3
"""Puts the generated pictures together the way the installer window shows them, at the
template's places (one dialog unit = 1.5 pixels), with the texts drawn in the dialog font, so the
artwork can be judged without Windows:

    tools/artgen/preview.py [ARTDIR] [OUT.png]

Two states side by side: ready to install (hovering the start button), and installing at 60
percent with the pause button."""
import os
import sys

sys.dont_write_bytecode = True

from PIL import Image, ImageDraw

import layout as L
import shapes


def cell(strip, index):
    w = strip.width // 3
    return strip.crop((index * w, 0, (index + 1) * w, strip.height))


def text(img, du_xy, s, color, bg=None, width_du=None):
    d = ImageDraw.Draw(img)
    x, y = L.du(*du_xy)
    f = shapes.font(12, 1)
    if bg:
        w = width_du * 1.5 if width_du else d.textlength(s, font=f)
        d.rectangle([x, y, x + w, y + 12], fill=bg)
    d.text((x, y), s, font=f, fill=color)


def window(art, installing):
    bg = Image.open(os.path.join(art, "background.png")).convert("RGBA")
    page = Image.new("RGBA", bg.size, (58, 110, 165, 255))  # a desktop behind the window
    page.alpha_composite(bg)

    def strip(name):
        return Image.open(os.path.join(art, name)).convert("RGBA")

    def put(name, key, state, visible_height=None):
        place, _ = L.BUTTONS[key]
        c = cell(strip(name), state)
        if visible_height:
            c = c.crop((0, 0, c.width, visible_height))
        page.alpha_composite(c, place)

    put("minimize.bmp", "minimize", 0)
    put("close.bmp", "close", 1 if installing else 0)
    if installing:
        put("pause.bmp", "start", 0)
        fill = strip("progress_fill.bmp")
        x, y, w, h = L.PROGRESS
        page.alpha_composite(fill.crop((0, 0, int(w * 0.6), h)), (x, y))
        text(page, (16, 169), "正在安装：60%", (0, 0, 0), L.PANEL, 47 + 200 / 1.5)
    else:
        put("start.bmp", "start", 1)
        put("change_path.bmp", "change_path", 0)
        put("agree_checked.bmp", "agree", 0, visible_height=19)
        text(page, (16, 169), "安装路径", (0, 0, 0), L.PANEL, 47)
        text(page, (62, 170), r"C:\Program Files\OrvakGame", (0, 0, 0), L.PANEL, 187)
        text(page, (35, 222), "我已阅读并同意使用协议", (0, 0, 0))
    text(page, (169, 220), "手动下载完整安装包", (0, 0, 255), L.FOOTER, 73)
    return page


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    art = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "res", "art")
    out = sys.argv[2] if len(sys.argv) > 2 else "preview.png"
    a, b = window(art, False), window(art, True)
    both = Image.new("RGBA", (a.width * 2 + 10, a.height), (255, 255, 255, 255))
    both.alpha_composite(a, (0, 0))
    both.alpha_composite(b, (a.width + 10, 0))
    both.save(out)


if __name__ == "__main__":
    main()
