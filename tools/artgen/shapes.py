"""The drawing of each picture. Every function draws at the supersampled size s times the pixel
size; coordinates are given in pixels and multiplied by s here."""
import math

from PIL import Image, ImageDraw, ImageFilter, ImageFont

import layout as L

FONT_FILE = "/usr/share/fonts/truetype/arphic/uming.ttc"
FONT_INDEX = 0  # AR PL UMing CN: the simplified forms

WHITE = (255, 255, 255)


def font(px, s):
    return ImageFont.truetype(FONT_FILE, int(px * s), index=FONT_INDEX)


def scaled(box, s):
    return [int(round(v * s)) for v in box]


# ----------------------------------------------------------------------------------------------
# Small helpers


def vertical_gradient(size, stops):
    """An RGBA image whose rows run through the colour stops [(t, (r, g, b[, a])), ...]."""
    w, h = size
    img = Image.new("RGBA", (1, h))
    for y in range(h):
        t = y / max(1, h - 1)
        for i in range(len(stops) - 1):
            t0, c0 = stops[i]
            t1, c1 = stops[i + 1]
            if t0 <= t <= t1:
                f = (t - t0) / max(1e-9, t1 - t0)
                c0 = tuple(c0) + (255,) * (4 - len(c0))
                c1 = tuple(c1) + (255,) * (4 - len(c1))
                img.putpixel((0, y), tuple(int(round(a + (b - a) * f)) for a, b in zip(c0, c1)))
                break
    return img.resize((w, h), Image.NEAREST)


def rounded_mask(size, box, radius):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius=radius, fill=255)
    return mask


def paste_masked(dst, layer, mask, at=(0, 0)):
    """Composites layer over dst at `at`, with its alpha further limited by mask."""
    layer = layer.copy()
    alpha = Image.composite(layer.getchannel("A"), Image.new("L", layer.size, 0), mask)
    layer.putalpha(alpha)
    dst.alpha_composite(layer, at)


def fill_rounded_gradient(img, box, radius, stops):
    """A rounded rectangle filled with a vertical gradient, composited onto img."""
    x0, y0, x1, y1 = [int(round(v)) for v in box]
    w, h = x1 - x0, y1 - y0
    grad = vertical_gradient((w, h), stops)
    mask = rounded_mask((w, h), (0, 0, w - 1, h - 1), radius)
    paste_masked(img, grad, mask, (x0, y0))


def shadow_of(mask, blur, opacity, color=(0, 0, 0)):
    """A soft shadow layer made from a mask."""
    a = mask.filter(ImageFilter.GaussianBlur(blur)).point(lambda v: v * opacity // 255)
    layer = Image.new("RGBA", mask.size, color + (0,))
    layer.putalpha(a)
    return layer


def overlay(img, paint):
    """Runs paint(draw) on a clear layer and blends the layer over img. ImageDraw itself
    replaces pixels, alpha included, so anything translucent must go through here."""
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    paint(ImageDraw.Draw(layer))
    img.alpha_composite(layer)


def text_layer(size, xy, text, fnt, fill, anchor="mm", stroke=0):
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(layer).text(xy, text, font=fnt, fill=fill, anchor=anchor,
                               stroke_width=stroke, stroke_fill=fill)
    return layer


def draw_text(img, xy, text, fnt, fill, anchor="mm", stroke=0, shadow=None, shadow_offset=(0, 1)):
    """Text with an optional hard shadow underneath (shadow is an RGBA colour)."""
    if shadow:
        sx = xy[0] + shadow_offset[0]
        sy = xy[1] + shadow_offset[1]
        img.alpha_composite(text_layer(img.size, (sx, sy), text, fnt, shadow, anchor, stroke))
    img.alpha_composite(text_layer(img.size, xy, text, fnt, fill, anchor, stroke))


# ----------------------------------------------------------------------------------------------
# Motifs


LEAF_LOBES = ((-90, 1.00), (-90 - 50, 0.86), (-90 + 50, 0.86), (-90 - 102, 0.58),
              (-90 + 102, 0.58))
LEAF_PALM_DROP = 0.12  # the palm sits a little below the middle, as in a real leaf


def maple_lobe(length, half_width, teeth=7):
    """One pointed, finely toothed lobe along the positive x axis, in leaf radii."""
    left, right = [], []
    steps = teeth * 2 + 1
    for i in range(steps + 1):
        t = i / steps
        w = half_width * math.sin(math.pi * min(1.0, t ** 0.7)) ** 0.9 * (1.0 - 0.1 * t)
        if t > 0.3 and i % 2 == 1:
            w *= 1.13  # a tooth
        left.append((t * length, -w))
        right.append((t * length, w))
    return left + [(length, 0.0)] + right[::-1]


def maple_leaf_parts(cx, cy, size, angle_deg=0.0):
    """A five-lobed maple leaf pointing up at angle 0; size is about its height. Gives the
    polygons that together make it: the lobes, the palm that joins them, the stem."""
    r = size / 2.0
    rot = math.radians(angle_deg)

    def place(points, a):
        t = math.radians(a) + rot
        ca, sa = math.cos(t), math.sin(t)
        return [(cx + (x * ca - y * sa - math.sin(rot) * LEAF_PALM_DROP) * r,
                 cy + (x * sa + y * ca + math.cos(rot) * LEAF_PALM_DROP) * r) for x, y in points]

    parts = [place(maple_lobe(0.9 * length, 0.26 * length), a) for a, length in LEAF_LOBES]
    palm = [(math.cos(k / 16 * 2 * math.pi) * 0.25, math.sin(k / 16 * 2 * math.pi) * 0.25)
            for k in range(16)]
    parts.append(place(palm, 0))
    parts.append(place([(0.0, -0.035), (0.62, -0.025), (0.64, 0.025), (0.0, 0.035)], 90))
    return parts


def draw_leaf(img, cx, cy, size, angle, color, s, vein=None):
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    for part in maple_leaf_parts(cx, cy, size, angle):
        d.polygon([(x * s, y * s) for x, y in part], fill=color)
    if vein:
        r = size / 2.0
        rot = math.radians(angle)
        ox = cx - math.sin(rot) * LEAF_PALM_DROP * r
        oy = cy + math.cos(rot) * LEAF_PALM_DROP * r
        for a, length in LEAF_LOBES:
            t = math.radians(a) + rot
            d.line([(ox * s, oy * s), ((ox + math.cos(t) * 0.78 * length * r) * s,
                                       (oy + math.sin(t) * 0.78 * length * r) * s)],
                   fill=vein, width=max(1, int(s * size / 70)))
    img.alpha_composite(layer)


def suit_shape(d, suit, cx, cy, size, color):
    """Draws a card suit centred at (cx, cy), size = its height (all in canvas units)."""
    h = size
    if suit == "diamond":
        d.polygon([(cx, cy - h / 2), (cx + h * 0.38, cy), (cx, cy + h / 2), (cx - h * 0.38, cy)],
                  fill=color)
        return
    if suit in ("heart", "spade"):
        flip = -1 if suit == "spade" else 1
        r = h * 0.26
        top = cy - flip * h * 0.22
        for dx in (-r * 0.95, r * 0.95):
            d.ellipse([cx + dx - r, top - r, cx + dx + r, top + r], fill=color)
        d.polygon([(cx - r * 1.95, top + flip * r * 0.25), (cx + r * 1.95, top + flip * r * 0.25),
                   (cx, cy + flip * h * 0.5 * (0.9 if suit == "spade" else 1.0))], fill=color)
        if suit == "spade":
            d.polygon([(cx, cy + h * 0.05), (cx + h * 0.2, cy + h * 0.5), (cx - h * 0.2, cy + h * 0.5)],
                      fill=color)
        return
    # club
    r = h * 0.2
    for dx, dy in ((0, -0.22), (-0.22, 0.06), (0.22, 0.06)):
        d.ellipse([cx + dx * h - r, cy + dy * h - r, cx + dx * h + r, cy + dy * h + r], fill=color)
    d.polygon([(cx, cy - h * 0.05), (cx + h * 0.18, cy + h * 0.5), (cx - h * 0.18, cy + h * 0.5)],
              fill=color)


def playing_card(rank, suit, s):
    w, h = 52 * s, 74 * s
    card = Image.new("RGBA", (w + 2 * s, h + 2 * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(card)
    d.rounded_rectangle([s, s, w, h], radius=6 * s, fill=(255, 255, 252), outline=(200, 204, 210),
                        width=max(1, s // 2))
    red = suit in ("heart", "diamond")
    color = (206, 36, 40) if red else (30, 36, 44)
    d.text((9 * s, 12 * s), rank, font=font(15, s), fill=color, anchor="mm", stroke_width=s // 3,
           stroke_fill=color)
    suit_shape(d, suit, 9 * s, 25 * s, 8 * s, color)
    suit_shape(d, suit, w / 2 + 4 * s, h / 2 + 6 * s, 26 * s, color)
    return card


def mahjong_tile(s):
    w, h = 40 * s, 54 * s
    t = Image.new("RGBA", (w + 4 * s, h + 6 * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(t)
    d.rounded_rectangle([s, 4 * s, w + s, h + 5 * s], radius=6 * s, fill=(24, 128, 92))
    d.rounded_rectangle([s, s, w + s, h + s], radius=6 * s, fill=(252, 249, 236),
                        outline=(214, 206, 182), width=max(1, s // 2))
    d.text((w / 2 + s, h / 2 + 2 * s), "中", font=font(30, s), fill=(210, 30, 36), anchor="mm",
           stroke_width=s, stroke_fill=(210, 30, 36))
    return t


def chess_piece(s):
    r = 27 * s
    t = Image.new("RGBA", (2 * r + 4 * s, 2 * r + 8 * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(t)
    cx, cy = r + 2 * s, r + 2 * s
    d.ellipse([cx - r, cy - r + 5 * s, cx + r, cy + r + 5 * s], fill=(150, 96, 44))
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(240, 208, 150), outline=(186, 132, 70),
              width=s)
    ri = r - 5 * s
    d.ellipse([cx - ri, cy - ri, cx + ri, cy + ri], outline=(196, 40, 36), width=max(1, int(1.5 * s)))
    d.text((cx, cy + s), "帅", font=font(28, s), fill=(196, 30, 30), anchor="mm", stroke_width=s,
           stroke_fill=(196, 30, 30))
    return t


def place_object(img, obj, center, angle, s, shadow=True):
    rotated = obj.rotate(angle, resample=Image.BICUBIC, expand=True)
    x = int(center[0] * s - rotated.width / 2)
    y = int(center[1] * s - rotated.height / 2)
    if shadow:
        sh = Image.new("RGBA", img.size, (0, 0, 0, 0))
        m = Image.new("L", img.size, 0)
        m.paste(rotated.getchannel("A"), (x + 2 * s, y + 4 * s))
        img.alpha_composite(shadow_of(m, 4 * s, 90, (4, 40, 30)))
    img.alpha_composite(rotated, (x, y))


# ----------------------------------------------------------------------------------------------
# The background


def draw_card(img, s):
    W, H = img.size
    x0, y0, x1, y1 = L.CARD
    card_box = [x0 * s, y0 * s, x1 * s - 1, y1 * s - 1]
    radius = L.CARD_RADIUS * s
    card_mask = rounded_mask(img.size, card_box, radius)

    # A faint, narrow shadow: where layered windows cannot blend (X without a compositor) every
    # pixel that is not fully transparent shows as solid, so a wide shadow would turn into a
    # black frame there.
    shifted = Image.new("L", img.size, 0)
    shifted.paste(card_mask.crop((0, 0, W, H - s)), (0, s))
    img.alpha_composite(shadow_of(shifted, 1.2 * s, 70))

    body = Image.new("RGBA", img.size, (0, 0, 0, 0))
    draw_banner(body, s)
    draw_panels(body, s)
    draw_title_band(body, s)
    paste_masked(img, body, card_mask)

    # A hairline around the card so that it stands out on a light desktop too.
    edge = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ImageDraw.Draw(edge).rounded_rectangle(card_box, radius=radius, outline=(6, 40, 34, 110),
                                           width=s)
    img.alpha_composite(edge)

    # The shadow's faintest fringe goes: invisible where blending works, a dark halo where not.
    img.putalpha(img.getchannel("A").point(lambda a: 0 if a < 16 else a))

    # The outermost ring stays fully transparent whatever the shadow does.
    ring = Image.new("L", img.size, 255)
    ImageDraw.Draw(ring).rectangle([0, 0, W - 1, H - 1], outline=0, width=s)
    img.putalpha(Image.composite(img.getchannel("A"), Image.new("L", img.size, 0), ring))


def draw_title_band(img, s):
    """Flat band at the top: the minimise and close buttons sit on it."""
    W = img.width
    x0, y0 = L.CARD[0], L.CARD[1]
    band = (12, 70, 60)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, W, L.TITLE_BOTTOM * s - 1], fill=band + (255,))
    d.rectangle([0, L.TITLE_BOTTOM * s - s, W, L.TITLE_BOTTOM * s - 1], fill=(40, 116, 96, 255))
    cy = (y0 + L.TITLE_BOTTOM) / 2.0
    draw_leaf(img, x0 + 19, cy - 0.5, 19, -8, (132, 214, 120, 255), s, vein=band + (255,))
    draw_text(img, ((x0 + 33) * s, cy * s), "青枫棋牌大厅", font(14, s), WHITE + (255,), anchor="lm",
              stroke=s // 2)
    draw_text(img, ((x0 + 127) * s, (cy + 0.5) * s), "安装向导", font(12, s), (170, 216, 196, 255),
              anchor="lm", stroke=s // 4)


def draw_banner(img, s):
    W = img.width
    top, bottom = L.TITLE_BOTTOM, L.HEADER_BOTTOM + 8
    sky = vertical_gradient((W, (bottom - top) * s),
                            [(0.0, (18, 88, 74)), (0.55, (34, 126, 98)), (1.0, (70, 164, 118))])
    img.alpha_composite(sky, (0, top * s))

    # A soft light behind the title.
    glow = Image.new("L", img.size, 0)
    ImageDraw.Draw(glow).ellipse([20 * s, 70 * s, 300 * s, 190 * s], fill=255)
    img.alpha_composite(shadow_of(glow, 30 * s, 60, (190, 240, 200)))

    # Hills in three layers.
    for base, amp, phase, color in ((196, 16, 0.6, (58, 150, 112, 255)),
                                    (206, 12, 2.1, (84, 172, 124, 255)),
                                    (216, 9, 4.0, (120, 192, 140, 255))):
        pts = [(0, (L.HEADER_BOTTOM + 8) * s)]
        for x in range(0, 503, 2):
            y = base - amp * (0.6 * math.sin(x / 61.0 + phase) + 0.4 * math.sin(x / 23.0 + 2 * phase))
            pts.append((x * s, y * s))
        pts.append((502 * s, (L.HEADER_BOTTOM + 8) * s))
        ImageDraw.Draw(img).polygon(pts, fill=color)

    # Falling leaves, faint ones far away and clear ones near.
    for cx, cy, size, angle, color in (
            (292, 84, 46, 24, (170, 230, 160, 46)), (24, 62, 22, -25, (150, 220, 140, 90)), (238, 58, 16, 30, (190, 235, 150, 110)),
            (286, 196, 20, 15, (170, 225, 120, 150)), (176, 186, 14, -35, (200, 240, 160, 170)),
            (60, 182, 26, 20, (112, 196, 104, 200)), (256, 112, 12, -50, (214, 238, 150, 180))):
        draw_leaf(img, cx, cy, size, angle, color, s)

    # The hall's name, with a small line under it.
    title_font = font(44, s)
    shadow = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).text((38 * s, 118 * s), "青枫棋牌大厅", font=title_font,
                                fill=(4, 46, 36, 170), anchor="ls", stroke_width=2 * s,
                                stroke_fill=(4, 46, 36, 170))
    img.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(2.5 * s)), (s, 2 * s))
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).text((38 * s, 118 * s), "青枫棋牌大厅", font=title_font, fill=255,
                              anchor="ls", stroke_width=int(1.2 * s), stroke_fill=255)
    face = vertical_gradient(img.size, [(0.0, (255, 255, 255)), (0.22, (255, 255, 255)),
                                        (0.33, (222, 246, 196))])
    paste_masked(img, face, mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([40 * s, 132 * s, 62 * s, 134 * s], radius=s, fill=(244, 214, 120, 255))
    draw_text(img, (70 * s, 133 * s), "好友相聚 · 棋牌同乐", font(15, s), (236, 250, 236, 255),
              anchor="lm", stroke=s // 3, shadow=(8, 60, 46, 120))
    draw_text(img, (42 * s, 158 * s), "斗地主 · 麻将 · 象棋 · 升级", font(12, s), (200, 234, 212, 255),
              anchor="lm", stroke=s // 4)

    # The games, on the right.
    place_object(img, chess_piece(s), (330, 170), 8, s)
    for rank, suit, cx, cy, angle in (("K", "spade", 382, 128, 16), ("Q", "heart", 406, 120, 2),
                                      ("A", "spade", 432, 122, -13)):
        place_object(img, playing_card(rank, suit, s), (cx, cy), angle, s)
    place_object(img, mahjong_tile(s), (456, 182), -9, s)


def draw_panels(img, s):
    """The light panel with the folder row and the progress strip, and the footer row."""
    W = img.width
    d = ImageDraw.Draw(img)
    # The panel's top edge swings gently; from HEADER_BOTTOM + 4 down everything is flat.
    pts = [(0, (L.HEADER_BOTTOM + 6) * s)]
    for x in range(0, 503, 2):
        y = L.HEADER_BOTTOM - 3 + 4 * math.sin(x / 80.0 + 0.8)
        pts.append((x * s, y * s))
    pts.append((W, (L.HEADER_BOTTOM + 6) * s))
    overlay(img, lambda o: o.polygon(pts, fill=(255, 255, 255, 110)))
    pts2 = [(x, y + 2.5 * s) for x, y in pts[1:-1]]
    d.polygon([(0, (L.FOOTER_TOP) * s)] + pts2 + [(W, L.FOOTER_TOP * s)], fill=L.PANEL + (255,))
    d.rectangle([0, (L.HEADER_BOTTOM + 4) * s, W, L.FOOTER_TOP * s - 1], fill=L.PANEL + (255,))
    d.rectangle([0, L.FOOTER_TOP * s, W, img.height], fill=L.FOOTER + (255,))
    d.rectangle([0, L.FOOTER_TOP * s, W, (L.FOOTER_TOP + 1) * s - 1], fill=(226, 232, 239, 255))
    # A hairline under the folder row.
    d.rectangle([22 * s, 273 * s, 384 * s, 274 * s - 1], fill=(218, 225, 233, 255))


# ----------------------------------------------------------------------------------------------
# Buttons: each painter draws one cell (state 0 normal, 1 hover, 2 pressed) over the background.


def minimize_cell(img, state, s):
    d = ImageDraw.Draw(img)
    w, h = img.size
    if state:
        overlay(img, lambda o: o.rounded_rectangle(
            [s, s, w - s - 1, h - s - 1], radius=3 * s,
            fill=(255, 255, 255, 46) if state == 1 else (0, 0, 0, 50)))
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ImageDraw.Draw(layer).rectangle([6 * s, 10 * s, 16 * s - 1, int(11.5 * s) - 1], fill=(255, 255, 255, 235))
    img.alpha_composite(layer)


def close_cell(img, state, s):
    w, h = img.size
    if state:
        layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
        ImageDraw.Draw(layer).rounded_rectangle(
            [s, s, w - s - 1, h - s - 1], radius=3 * s,
            fill=(228, 76, 62, 255) if state == 1 else (186, 46, 36, 255))
        img.alpha_composite(layer)
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    c, r = (11 * s, 10.5 * s), 4.5 * s
    for a, b in (((-1, -1), (1, 1)), ((-1, 1), (1, -1))):
        d.line([(c[0] + a[0] * r, c[1] + a[1] * r), (c[0] + b[0] * r, c[1] + b[1] * r)],
               fill=(255, 255, 255, 240), width=int(1.6 * s))
    img.alpha_composite(layer)


def action_cell(label, icon, enabled):
    """The start / pause / continue button: a warm, rounded button with its label."""
    if enabled:
        looks = [
            [(0.0, (255, 178, 64)), (1.0, (242, 116, 24))],
            [(0.0, (255, 196, 96)), (1.0, (250, 136, 44))],
            [(0.0, (232, 120, 26)), (1.0, (222, 104, 22))],
        ]
        border, text, shade = (204, 96, 18, 255), (255, 255, 255, 255), (150, 64, 8, 150)
    else:
        grey = [(0.0, (212, 217, 222)), (1.0, (188, 194, 201))]
        looks = [grey, grey, grey]
        border, text, shade = (166, 172, 180, 255), (255, 255, 255, 255), (128, 134, 142, 170)

    def paint(img, state, s):
        w, h = img.size
        fill_rounded_gradient(img, (0, 0, w, h), 5 * s, looks[state])
        d = ImageDraw.Draw(img)
        d.rounded_rectangle([0, 0, w - 1, h - 1], radius=5 * s, outline=border, width=s)
        if not (enabled and state == 2):
            overlay(img, lambda o: o.line([(5 * s, int(1.5 * s)), (w - 5 * s, int(1.5 * s))],
                                          fill=(255, 255, 255, 90), width=s))
        dy = s if (enabled and state == 2) else 0
        cy = h / 2 + dy
        lx = 52 * s
        glyph = Image.new("RGBA", img.size, (0, 0, 0, 0))
        g = ImageDraw.Draw(glyph)
        gx = 13 * s
        if icon == "pause":
            for x in (gx, gx + 4.5 * s):
                g.rectangle([x, cy - 4.5 * s, x + 2.5 * s, cy + 4.5 * s], fill=text)
        else:
            g.polygon([(gx, cy - 5 * s), (gx + 8 * s, cy), (gx, cy + 5 * s)], fill=text)
        img.alpha_composite(glyph)
        draw_text(img, (lx, cy + 0.5 * s), label, font(13, s), text, anchor="mm", stroke=s // 2,
                  shadow=shade)
    return paint


def checkbox_cell(checked):
    def paint(img, state, s):
        d = ImageDraw.Draw(img)
        box = [6 * s, 3 * s, 19 * s, 16 * s]
        if checked:
            looks = [[(0, (70, 180, 110)), (1, (36, 146, 84))],
                     [(0, (92, 198, 128)), (1, (48, 162, 98))],
                     [(0, (40, 146, 86)), (1, (30, 126, 72))]]
            fill_rounded_gradient(img, (box[0], box[1], box[2] + 1, box[3] + 1), 3 * s, looks[state])
            d.rounded_rectangle(box, radius=3 * s, outline=(28, 122, 70, 255), width=s)
            layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
            ImageDraw.Draw(layer).line([(9 * s, 9.5 * s), (11.8 * s, 12.5 * s), (16.5 * s, 6.5 * s)],
                                       fill=(255, 255, 255, 255), width=int(1.8 * s), joint="curve")
            img.alpha_composite(layer)
        else:
            fills = [(255, 255, 255, 255), (255, 255, 255, 255), (228, 234, 240, 255)]
            borders = [(160, 170, 182, 255), (52, 160, 96, 255), (52, 160, 96, 255)]
            d.rounded_rectangle(box, radius=3 * s, fill=fills[state], outline=borders[state], width=s)
    return paint


def change_path_cell(img, state, s):
    w, h = img.size
    fills = [(255, 255, 255), (234, 247, 240), (214, 236, 224)]
    box = (s, 2 * s, w - s, h - 2 * s)
    fill_rounded_gradient(img, box, 5 * s, [(0, fills[state]), (1, tuple(c - 6 for c in fills[state]))])
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([box[0], box[1], box[2] - 1, box[3] - 1], radius=5 * s,
                        outline=(56, 156, 112, 255), width=s)
    dy = s if state == 2 else 0
    cy = h / 2 + dy
    ink = (30, 120, 86, 255)
    # A small folder.
    fx, fy = 12 * s, cy - 5 * s
    d.rounded_rectangle([fx, fy, fx + 5 * s, fy + 3 * s], radius=s, fill=ink)
    d.rounded_rectangle([fx, fy + 2 * s, fx + 13 * s, fy + 11 * s], radius=s, fill=ink)
    overlay(img, lambda o: o.rectangle([fx + s, fy + 4 * s, fx + 12 * s, fy + 5 * s - 1],
                                       fill=(255, 255, 255, 160)))
    draw_text(img, (58 * s, cy + 0.5 * s), "更改路径", font(13, s), ink, anchor="mm", stroke=s // 2)


# ----------------------------------------------------------------------------------------------
# Progress fill, marker and the icon


def progress_fill(s):
    """460 x 10: the bar body fills the top eight rows, which is what the strip shows; the last
    two rows continue it for fonts that make the strip taller."""
    W, H = 460, 10
    img = Image.new("RGBA", (W * s, H * s), L.PANEL + (255,))
    body = vertical_gradient((W * s, H * s), [(0.0, (132, 226, 128)), (0.35, (70, 192, 94)),
                                              (0.8, (36, 150, 70)), (1.0, (30, 132, 62))])
    stripes = Image.new("RGBA", body.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(stripes)
    for x in range(-20, W + 20, 14):
        d.polygon([(x * s, H * s), ((x + 6) * s, H * s), ((x + 6 + H) * s, 0), ((x + H) * s, 0)],
                  fill=(255, 255, 255, 34))
    body.alpha_composite(stripes)
    overlay(body, lambda o: o.rectangle([0, 0, W * s, s - 1], fill=(255, 255, 255, 90)))
    # Rounded at the left end only: the strip cuts the right end wherever the percent lies.
    mask = rounded_mask(body.size, (0, 0, (W + 10) * s, 8 * s - 1), 4 * s)
    ImageDraw.Draw(mask).rectangle([4 * s, 8 * s, W * s, H * s], fill=255)
    paste_masked(img, body, mask)
    return img.resize((W, H), Image.BOX).convert("RGB").convert("RGBA")


def progress_marker(s):
    img = Image.new("RGBA", (7 * s, 13 * s), L.PANEL + (255,))
    ImageDraw.Draw(img).rounded_rectangle([2 * s, s, 5 * s - 1, 12 * s - 1], radius=s,
                                          fill=(52, 164, 88, 255))
    return img.resize((7, 13), Image.BOX).convert("RGB").convert("RGBA")


def app_icon(size, s):
    n = size * s
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    inset = max(s // 2, n // 32)
    grad = vertical_gradient((n, n), [(0.0, (54, 176, 116)), (1.0, (12, 88, 68))])
    mask = rounded_mask((n, n), (inset, inset, n - inset - 1, n - inset - 1), n * 0.22)
    paste_masked(img, grad, mask)
    leaf_size = size * 0.78
    c = size / 2.0
    draw_leaf(img, c, c + size * 0.02, leaf_size, -6, (255, 255, 255, 255), s,
              vein=(24, 120, 84, 255) if size >= 32 else None)
    return img.resize((size, size), Image.BOX)
