"""Where things lie on the 502 x 371 background, and the colours the program relies on.

Dialog template 102 is 335 x 249 dialog units; with the 9-point dialog font one unit is about
1.5 pixels each way, so the window and the picture meet at that factor. The button places below
are the template's positions times 1.5 (rounded as MulDiv rounds), with the small shifts that the
installer window applies after loading a strip.
"""

BACKGROUND_SIZE = (502, 371)

# Colours that the window's controls paint behind their text: they must equal the picture's
# flat colour under them.
PANEL = (242, 245, 248)   # the folder label, the folder line and later the status line
FOOTER = (247, 249, 251)  # the row of the agreement box, the links and the start button

# The card: the opaque part of the picture; outside it only the shadow shows.
CARD = (5, 3, 497, 366)   # left, top, right, bottom (exclusive)
CARD_RADIUS = 12
TITLE_BOTTOM = 44         # the title band, flat where the minimise and close buttons lie
HEADER_BOTTOM = 232       # the banner ends here; the panel begins
FOOTER_TOP = 314          # the footer row begins here

# Progress strip: at the place of the template's marker (14, 199), 460 pixels wide.
PROGRESS = (21, 299, 460, 8)


def du(x, y):
    """Dialog units to picture pixels, rounded half up as MulDiv does."""
    return (int(x * 1.5 + 0.5), int(y * 1.5 + 0.5))


def _place(x, y, dx=0, dy=0):
    px, py = du(x, y)
    return (px + dx, py + dy)


# name: (top-left in the picture, cell size)
BUTTONS = {
    "minimize": (_place(295, 9, dx=-1), (22, 21)),
    "close": (_place(313, 9, dx=-1), (22, 21)),
    "start": (_place(264, 216, dx=1), (89, 24)),
    "agree": (_place(15, 219, dx=-1, dy=2), (25, 21)),
    "change_path": (_place(263, 167), (94, 29)),
}
