#!/usr/bin/python3
"""Reading the page's pictures: which of the eight pastel colour groups show,
and how much of the picture is lit. Needs Debian's python3-pil.

The rule the pictures follow: each channel of a group's ambient colour is
0.8 or 1.0, and a sheet's lit colour is 0.04 + 0.2 * ambient + 0.8 * max(n.L, 0),
clamped, one colour per sheet (flat shading). So every channel of a sheet's
pixel carries the same lighting term, and the channels that are 1.0 in its
group are brighter than the 0.8 ones by 0.2 * 0.2 = 0.04, about 10 levels of
255 (unless clamped at 255). Background and outlines are black.

That tells the six tinted groups apart by which channels are the brighter
ones. The two untinted groups, grey-white (0.8 everywhere) and white (1.0),
differ only in level: a grey-white sheet is never darker than 0.04 + 0.16 =
0.20 (51 of 255), a white one never darker than 0.24 (61). An untinted pixel
below white's floor is therefore grey-white; white is recognised at its own
floor, the level of a white sheet that faces away from the light (the
lighting term 0), which a grey-white sheet reaches only in a sliver of
angles.
"""

import base64
import importlib.machinery
import importlib.util
import io
import os

from PIL import Image

# The groups, by which channels are the 1.0 ones: (red, green, blue).
kGroups = [
    (0, 0, 0),  # 0 grey-white (0.8, 0.8, 0.8)
    (0, 0, 1),  # 1 blue (0.8, 0.8, 1)
    (0, 1, 0),  # 2 green (0.8, 1, 0.8)
    (1, 0, 0),  # 3 red (1, 0.8, 0.8)
    (1, 1, 0),  # 4 yellow (1, 1, 0.8)
    (1, 0, 1),  # 5 magenta (1, 0.8, 1)
    (0, 1, 1),  # 6 cyan (0.8, 1, 1)
    (1, 1, 1),  # 7 white (1, 1, 1)
]
kGroupNames = ['grey-white', 'blue', 'green', 'red', 'yellow', 'magenta', 'cyan', 'white']

# The tint: 0.04 of 255 is 10.2 levels; rounding makes it 10 or 11. A channel
# this much above the pixel's darkest one is a 1.0 channel; one within
# kSameLevels of the darkest is a 0.8 one. Anything else (an edge blended by
# the screenshot's scaling, a clamped channel) is left unclassified.
kTintLow = 8
kTintHigh = 13
kSameLevels = 1

# The untinted levels: grey-white's floor 0.20 and white's 0.24, of 255.
kGreyFloor = round(0.20 * 255)   # 51
kWhiteFloor = round(0.24 * 255)  # 61

# A pixel darker than this in every channel is background or outline: no
# sheet is darker than grey-white's floor.
kLitLevel = 40


def decode_png(data):
    """decode_png: PNG bytes (a screenshot) as an RGB image."""
    return Image.open(io.BytesIO(data)).convert('RGB')


def from_rgba(width, height, rgba_base64):
    """from_rgba: the page's drawing buffer read back (RGBA rows from the
    bottom up, base64) as an RGB image the right way up."""
    raw = base64.b64decode(rgba_base64)
    image = Image.frombytes('RGBA', (width, height), raw).transpose(Image.FLIP_TOP_BOTTOM)
    return image.convert('RGB')


def group_of(r, g, b):
    """group_of: the colour group (0..7) a pixel of a sheet shows, or None
    for background, outline, and pixels that fit no group clearly."""
    low = min(r, g, b)
    if max(r, g, b) < kLitLevel:
        return None
    bits = []
    for v in (r, g, b):
        d = v - low
        if d <= kSameLevels:
            bits.append(0)
        elif kTintLow <= d <= kTintHigh:
            bits.append(1)
        else:
            return None
    bits = tuple(bits)
    if bits != (0, 0, 0):
        return kGroups.index(bits) if bits in kGroups else None
    # Untinted: grey-white below white's floor; white at its floor.
    if low < kWhiteFloor - 1:
        return 0
    if low <= kWhiteFloor + 1:
        return 7
    return None


def group_pixels(image):
    """group_pixels: for each of the eight groups, how many pixels of the
    image show it."""
    counts = [0] * 8
    for n, (r, g, b) in image.getcolors(image.width * image.height):
        group = group_of(r, g, b)
        if group is not None:
            counts[group] += n
    return counts


def groups_seen(image, min_pixels=20):
    """groups_seen: the groups (sorted indices) that show on at least
    min_pixels pixels, enough to be a sheet and not a stray pixel."""
    return [i for i, n in enumerate(group_pixels(image)) if n >= min_pixels]


def lit_fraction(image):
    """lit_fraction: the share of the image's pixels that are not
    background or outline (some channel at kLitLevel or above)."""
    lit = sum(n for n, c in image.getcolors(image.width * image.height) if max(c) >= kLitLevel)
    return lit / float(image.width * image.height)


def describe(image):
    """describe: a line for a failure message: pixels per group and the lit share."""
    counts = group_pixels(image)
    return '%dx%d, lit %.1f%%, pixels per group: %s' % (
        image.width, image.height, 100.0 * lit_fraction(image),
        ', '.join('%s %d' % (kGroupNames[i], counts[i]) for i in range(8)))


def load_sheets():
    """load_sheets: debian/tests/sheets, the package test's XWD reader, a
    script without a .py name, as a module."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'debian', 'tests', 'sheets')
    loader = importlib.machinery.SourceFileLoader('sheets', path)
    found = importlib.util.spec_from_loader('sheets', loader)
    module = importlib.util.module_from_spec(found)
    loader.exec_module(module)
    return module


def outline_census(image):
    """outline_census: as the picture test counts them, the black pixels
    with lit neighbours on both sides (across or down), and the places where
    two lit pixels of different colours touch. Where one sheet lies in front
    of another its outline runs between them, so at full count the first
    outnumber the second; without outlines sheets touch directly."""
    w, h = image.size
    px = image.load()
    lit = [[max(px[x, y]) >= kLitLevel for x in range(w)] for y in range(h)]
    thin = direct = 0
    for y in range(h):
        for x in range(w):
            if not lit[y][x]:
                if 0 < x < w - 1 and lit[y][x - 1] and lit[y][x + 1]:
                    thin += 1
                if 0 < y < h - 1 and lit[y - 1][x] and lit[y + 1][x]:
                    thin += 1
                continue
            if x > 0 and lit[y][x - 1] and px[x - 1, y] != px[x, y]:
                direct += 1
            if y > 0 and lit[y - 1][x] and px[x, y - 1] != px[x, y]:
                direct += 1
    return thin, direct
