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
import time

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


# Several monitors, each with a whole view of its own.
kMaxUnequal = 0.001   # share of the pixels two same-sized monitors' pictures may differ in
kMaxOffCentre = 0.2   # how far the lit pixels' centre may lie from a monitor's, as a share of its size
kMinGroups = 6        # pastel groups each monitor must show, of the eight
kMinLit, kMaxLit = 0.005, 0.9
kMinQuarterLit = 0.002  # share of each quarter of a monitor that must be lit


def parse_layout(layout):
    """parse_layout: the monitors of a layout WxH+X+Y,... as (x, y, w, h)."""
    out = []
    for m in layout.split(','):
        size, x, y = m.split('+')
        w, h = size.split('x')
        out.append((int(x), int(y), int(w), int(h)))
    return out


def lit_centre(image):
    """lit_centre: the mean place of the lit pixels, as shares of the size
    (every second pixel looked at), or None where none is lit."""
    px = image.load()
    w, h = image.size
    sx = sy = n = 0
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            if max(px[x, y]) >= kLitLevel:
                sx += x
                sy += y
                n += 1
    return (sx / n / w, sy / n / h) if n else None


def unequal_share(a, b):
    """unequal_share: the share of the pixels in which two images of one size differ."""
    pa, pb = a.load(), b.load()
    w, h = a.size
    return sum(1 for y in range(h) for x in range(w) if pa[x, y] != pb[x, y]) / float(w * h)


def check_monitors(image, monitors, what, same=True):
    """check_monitors: a screenshot of the whole screen (x, y from its top
    left) shows a whole view on each monitor: the sheets of six groups or
    more, their lit pixels centred within kMaxOffCentre of the monitor's
    middle (a picture stretched over several puts its centre on a seam);
    with same, monitors of one size show the same picture (one program's
    views; a program per monitor runs a cloud of its own); nothing is lit where no
    monitor is; each quarter of a monitor shows some. Returns (lines that say what was seen, the problem or None)."""
    lines = []
    crops = []
    for i, (x, y, w, h) in enumerate(monitors):
        crop = image.crop((x, y, x + w, y + h))
        name = '%s, monitor %d (%dx%d+%d+%d)' % (what, i, w, h, x, y)
        lit, groups = lit_fraction(crop), groups_seen(crop)
        if len(groups) < kMinGroups or not kMinLit <= lit <= kMaxLit:
            return lines, '%s: %d colour groups show (at least %d wanted), sheets cover %.1f%%: %s' % (
                name, len(groups), kMinGroups, 100 * lit, describe(crop))
        for quarter, box in (('top left', (0, 0, w // 2, h // 2)), ('top right', (w // 2, 0, w, h // 2)),
                             ('bottom left', (0, h // 2, w // 2, h)), ('bottom right', (w // 2, h // 2, w, h))):
            part = lit_fraction(crop.crop(box))
            if part < kMinQuarterLit:
                return lines, '%s: its %s quarter is %.2f%% lit, not at least %.1f%%: the view does not fill it' % (
                    name, quarter, 100 * part, 100 * kMinQuarterLit)
        centre = lit_centre(crop)
        if abs(centre[0] - 0.5) > kMaxOffCentre or abs(centre[1] - 0.5) > kMaxOffCentre:
            return lines, ('%s: the sheets are centred at %.0f%%, %.0f%% of it, not within %.0f%% of its middle: '
                           'not a whole view of its own' % (name, 100 * centre[0], 100 * centre[1],
                                                            100 * kMaxOffCentre))
        lines.append('%s: %s, centred at %.0f%%, %.0f%%' % (name, describe(crop), 100 * centre[0], 100 * centre[1]))
        crops.append(crop)
    for i in range(1, len(crops) if same else 0):
        if crops[i].size == crops[0].size:
            share = unequal_share(crops[0], crops[i])
            if share > kMaxUnequal:
                return lines, '%s: monitors 0 and %d show other pictures: %.2f%% of the pixels differ (at most %.1f%%)' % (
                    what, i, 100 * share, 100 * kMaxUnequal)
            lines.append('%s: monitors 0 and %d show the same picture (%.3f%% of the pixels differ)' % (
                what, i, 100 * share))
    px = image.load()
    stray = 0
    for y in range(0, image.size[1], 4):
        for x in range(0, image.size[0], 4):
            if max(px[x, y]) >= kLitLevel and not any(
                    mx <= x < mx + mw and my <= y < my + mh for mx, my, mw, mh in monitors):
                stray += 1
    if stray:
        return lines, '%s: %d lit pixels (one in 16 looked at) where no monitor is' % (what, stray)
    return lines, None


def await_monitors(shoot, monitors, what, limit_s, same=True):
    """await_monitors: check_monitors on screenshots from SHOOT, taken again
    until one passes, for at most LIMIT_S seconds. A frame may show too few
    groups on one monitor (sheets edge-on, or a count lowered on a loaded
    machine); a single stretched view never passes. Returns what the last
    check_monitors returned."""
    deadline = time.monotonic() + limit_s
    while True:
        lines, problem = check_monitors(shoot(), monitors, what, same)
        if not problem or time.monotonic() > deadline:
            return lines, problem
        time.sleep(0.2)
