#!/usr/bin/env python3
"""Draws the program's icons and the page's small images from the product's logo mark.

Usage: make-icons.py

Writes, from web/public/bx-logo-mark-white.png:
  web/public/favicon.png                 the page's icon
  web/src/config/icons/32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico
                                         the program's icons, as the configuration lists them
and, in the page's own Inter type:
  web/public/rithmic-pbo-dark.png, rithmic-pbo-white.png
                                         the "Powered by OMNE" attribution, dark text for light
                                         surfaces and light text for dark ones

The outputs are committed; run this again only when the mark or the look changes. It needs
Pillow (Debian: python3-pil) and the page's installed fonts (web/node_modules); the build does not
run it.
"""
import io
import os
import struct

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
WEB = os.path.join(ROOT, "web")
PUBLIC = os.path.join(WEB, "public")
ICONS = os.path.join(WEB, "src", "config", "icons")
FONT = os.path.join(WEB, "node_modules", "@fontsource", "inter", "files", "inter-latin-600-normal.woff")

TILE = (20, 27, 43, 255)  # the dark surface the mark sits on, a step above the page's own ground
EDGE = (58, 70, 96, 255)  # a faint rim, so the tile keeps its shape on a dark panel
SUPER = 8  # drawn this many times larger, then reduced, for smooth edges


def tile_icon(size):
    """The white mark centred on a dark rounded square, `size` pixels on a side."""
    big = size * SUPER
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    radius = round(big * 0.22)
    rim = max(SUPER, round(big * 0.025))
    draw.rounded_rectangle((0, 0, big - 1, big - 1), radius=radius, fill=EDGE)
    draw.rounded_rectangle((rim, rim, big - 1 - rim, big - 1 - rim), radius=radius - rim, fill=TILE)
    mark = Image.open(os.path.join(PUBLIC, "bx-logo-mark-white.png")).convert("RGBA")
    height = round(big * 0.72)
    width = round(mark.width * height / mark.height)
    mark = mark.resize((width, height), Image.LANCZOS)
    img.alpha_composite(mark, ((big - width) // 2, (big - height) // 2))
    return img.resize((size, size), Image.LANCZOS)


def png_bytes(img):
    out = io.BytesIO()
    img.save(out, "PNG", optimize=True)
    return out.getvalue()


def ico(images):
    """A Windows icon whose entries are PNG images (a width or height of 256 is written as 0)."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries, data = b"", b""
    for img in images:
        png = png_bytes(img)
        w, h = (0 if n >= 256 else n for n in img.size)
        entries += struct.pack("<BBBBHHII", w, h, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return head + entries + data


def icns(chunks):
    """An Apple icon file of PNG chunks: (type, image) pairs."""
    body = b""
    for kind, img in chunks:
        png = png_bytes(img)
        body += kind.encode("ascii") + struct.pack(">I", 8 + len(png)) + png
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def attribution(colour):
    """ "Powered by OMNE" on a transparent ground, 52 pixels high (shown at about 13)."""
    font = ImageFont.truetype(FONT, 40)
    text = "Powered by OMNE"
    left, top, right, bottom = font.getbbox(text)
    pad = 4
    img = Image.new("RGBA", (right - left + 2 * pad, 52), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    y = (img.height - (bottom - top)) // 2 - top
    draw.text((pad - left, y), text, font=font, fill=colour)
    return img


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    sizes = {n: tile_icon(n) for n in (16, 32, 48, 64, 128, 256)}
    write(os.path.join(PUBLIC, "favicon.png"), png_bytes(sizes[64]))
    write(os.path.join(ICONS, "32x32.png"), png_bytes(sizes[32]))
    write(os.path.join(ICONS, "128x128.png"), png_bytes(sizes[128]))
    write(os.path.join(ICONS, "128x128@2x.png"), png_bytes(sizes[256]))
    write(os.path.join(ICONS, "icon.ico"), ico([sizes[n] for n in (16, 32, 48, 256)]))
    write(os.path.join(ICONS, "icon.icns"),
          icns([("icp4", sizes[16]), ("icp5", sizes[32]), ("ic07", sizes[128]), ("ic08", sizes[256])]))
    write(os.path.join(PUBLIC, "rithmic-pbo-dark.png"), png_bytes(attribution((26, 31, 44, 255))))
    write(os.path.join(PUBLIC, "rithmic-pbo-white.png"), png_bytes(attribution((232, 236, 242, 255))))


if __name__ == "__main__":
    main()
