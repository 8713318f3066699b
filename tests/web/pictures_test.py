#!/usr/bin/python3
"""The page draws the desktop's pictures: the same six frames (the first
frame and one well inside each phase of the first cycle) from the page's
picture program in Chromium's headless shell on SwiftShader as from the
desktop picture program under Xvfb on llvmpipe, equal but for edge pixels.

    pictures_test.py XVFB NATIVE_PROGRAM PICTURES_PAGE [--keep FOLDER]

The desktop program writes its PNGs into a temporary folder first; then the
page is opened at a 640x480 viewport with device scale 1, and each call of
Module._picturesNextFrame() runs the program's frames on the same scripted
clock up to the next picture's frame, which window.varnet.pixels() reads in
the same evaluation (the drawing buffer lasts only as long as that task).
With --keep, both frames of every picture are written into FOLDER.
After the align frame's call the page as the compositor shows it (one
screenshot) must be that frame to the pixel: README's picture of the page
(tools/pictures/page_shot.py) is such a screenshot of the same page at
960x540, which is why it is the same bytes in every run.

What may differ, measured on Debian 12 (Chromium 156's SwiftShader against
Mesa's llvmpipe) on all six frames, and the bounds set from that:
- Inside the faces: nothing. A pixel whose 3x3 neighbourhood in the desktop
  frame is one lit colour has exactly that colour in the page's frame, on
  every face of all six frames (the lighting sum is the same to the level);
  kFaceLevels allows one level for another rounding of the float path. (A
  quad split on its other diagonal, whose first triangle then takes its
  colour from the quad's third vertex, moves faces by 1 to 5 levels.)
- Only pixels at edges, and only between black and a sheet's colour: a
  pixel centre that lies within a rasterizer's sub-pixel step of a sheet's
  edge or of a 1-pixel outline is covered by one rasterizer and not by the
  other (the two place vertices on sub-pixel grids of their own, and draw
  the ends and the steps of 1-pixel lines their own ways). A
  differing pixel is black (background or outline) in one frame and a
  sheet's full colour in the other, so its difference is a whole lit level,
  up to 253 of 255: an edge moved by a pixel, not a wrong colour. No pixel
  shows one sheet's colour in one frame and another's in the other (0 in all
  six; kMaxLitChanges). Differing pixels per frame: first frame 58 (512
  sheets, no outlines), fall 352, align 309, hold 209, sweep 223, cross-fade
  517 (2048 outlined sheets), 0.02% to 0.17% of the frame; of those in the
  phase frames 8% to 28% (32, 24, 43, 20, 147) are pixels of a 1-pixel
  outline, black between lit pixels, in one frame and face in the other, the
  rest a face's edge against the background or an outline's side.
  kMaxDiffering is about 1.25 times each.
- How far an edge moves: the colour a differing pixel has in either frame
  is in the other frame's 3x3 neighbourhood of it, but for a few slivers (a
  sheet seen nearly edge-on, a run along a nearly horizontal edge): 10, 7,
  6, 1, 3 and 12 pixels in the six frames (kMaxSlivers).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import pixels  # noqa: E402
from PIL import Image  # noqa: E402

W = 640
H = 480

# The pictures in the order the page's program draws them, with the label
# the desktop program prints for a phase frame.
kPictures = [
    ('first-frame.png', None),
    ('phase-1-fall.png', 'fall'),
    ('phase-2-align.png', 'align'),
    ('phase-3-hold.png', 'hold'),
    ('phase-4-sweep.png', 'sweep'),
    ('phase-5-cross-fade.png', 'cross-fade'),
]

# The picture whose frame the page must show as drawn: README's picture of
# the page is the align frame.
kShownPicture = 'phase-2-align.png'

# The bounds, from the measurements above with a modest margin.
kMaxDiffering = [75, 440, 390, 270, 280, 650]
kFaceLevels = 1
kMaxLitChanges = 4
kMaxSlivers = 16

# The desktop program on a loaded machine, and one call of the page's frame
# loop (up to some 1100 frames of 2048 sheets on a software rasterizer).
kNativeSeconds = 600
kCallSeconds = 600
kLoadSeconds = 120

# One call: the next picture's frame drawn and read back in the same task.
kNextPicture = ('(function () { var k = Module._picturesNextFrame();'
                ' return {k: k, pixels: k >= 0 ? window.varnet.pixels() : null, state: window.varnet.state()}; })()')


def fail(text):
    print('FAIL: ' + text)
    sys.exit(1)


def native_pictures(xvfb, program, folder):
    """native_pictures: the desktop program's pictures in folder, and the
    time on the program's clock of each phase frame, by label."""
    run = subprocess.run([xvfb, program, folder], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=kNativeSeconds, text=True)
    if run.returncode != 0:
        fail('the desktop picture program exited with %d:\n%s' % (run.returncode, run.stdout[-4000:]))
    times = {}
    for m in re.finditer(r'^(\S+)\s+frame\s+\d+ at\s+(-?\d+) ms', run.stdout, re.M):
        times[m.group(1)] = int(m.group(2))
    return times


def call_page(browser):
    """call_page: one call of the page's frame loop, by value."""
    result = browser.send('Runtime.evaluate', {'expression': kNextPicture, 'returnByValue': True},
                          timeout=kCallSeconds)
    if 'exceptionDetails' in result:
        d = result['exceptionDetails']
        fail('the page threw: %s' % d.get('exception', {}).get('description', d.get('text')))
    return result['result']['value']


def web_pictures(page_path):
    """web_pictures: the six frames of the page (RGB images, top row first)
    and the page's state at each."""
    frames = []
    with devtools.Browser(width=W, height=H) as browser:
        browser.send('Emulation.setDeviceMetricsOverride',
                     {'width': W, 'height': H, 'deviceScaleFactor': 1, 'mobile': False})
        browser.navigate('file://' + os.path.abspath(page_path), seconds=kLoadSeconds)
        ready = browser.wait_for("typeof window.varnet === 'object' && typeof Module._picturesNextFrame === 'function'",
                                 kLoadSeconds)
        if not ready:
            fail('the picture page did not start: %s' % (browser.problems or 'no error in its console'))
        start = browser.evaluate('window.varnet.state()')
        if (start['canvasW'], start['canvasH'], start['winW'], start['winH']) != (W, H, W, H):
            fail('the picture page has a %dx%d canvas and a %dx%d window, not %dx%d' %
                 (start['canvasW'], start['canvasH'], start['winW'], start['winH'], W, H))
        for i in range(len(kPictures)):
            begun = time.monotonic()
            r = call_page(browser)
            if r['k'] != i:
                fail('call %d of _picturesNextFrame gave %d, not %d (state %s)' % (i + 1, r['k'], i, r['state']))
            p = r['pixels']
            if (p['width'], p['height']) != (W, H):
                fail('%s: the drawing buffer is %dx%d' % (kPictures[i][0], p['width'], p['height']))
            frames.append((pixels.from_rgba(p['width'], p['height'], p['rgba']), r['state']))
            if kPictures[i][0] == kShownPicture:
                shown = pixels.decode_png(browser.screenshot())
                if shown.size != (W, H) or shown.tobytes() != frames[-1][0].tobytes():
                    fail('after the call that drew %s the page shows another picture (%dx%d, %s)' % (
                        kShownPicture, shown.size[0], shown.size[1], shown.getbbox()))
            print('page: %-22s at %6d ms, %d sheets, outlines %s, %.1f s' % (
                kPictures[i][0], r['state']['nowMs'], r['state']['count'], 'on' if r['state']['outline'] else 'off',
                time.monotonic() - begun))
        last = call_page(browser)
        if last['k'] != -1:
            fail('after the six pictures _picturesNextFrame gave %d, not -1' % last['k'])
        if browser.problems:
            fail('the picture page reported: %s' % '; '.join(browser.problems))
    return frames


def compare(native, web):
    """compare: what differs between the desktop frame and the page's: how
    many pixels, the largest difference with its place and colours, and the
    pixels that break the rules of the faces, of the colours and of the edges
    (how many, and the worst or first one)."""
    a = native.load()
    b = web.load()
    black = (0, 0, 0)
    out = {'differing': 0, 'largest': 0, 'at': None, 'faces': 0, 'face_largest': 0, 'face_at': None,
           'lit_changes': 0, 'lit_at': None, 'slivers': 0, 'sliver_at': None}

    def level(c, d):
        return max(abs(u - v) for u, v in zip(c, d))

    def uniform(img, x, y):
        c = img[x, y]
        return 0 < x < W - 1 and 0 < y < H - 1 and all(
            img[x + dx, y + dy] == c for dy in (-1, 0, 1) for dx in (-1, 0, 1))

    def beside(colour, img, x, y):
        # The colour, to kFaceLevels, in img's 3x3 neighbourhood of (x, y).
        return any(level(img[xx, yy], colour) <= kFaceLevels
                   for yy in range(max(0, y - 1), min(H, y + 2)) for xx in range(max(0, x - 1), min(W, x + 2)))

    for y in range(H):
        for x in range(W):
            ca = a[x, y]
            cb = b[x, y]
            if ca == cb:
                continue
            d = level(ca, cb)
            out['differing'] += 1
            if d > out['largest']:
                out['largest'] = d
                out['at'] = (x, y, ca, cb)
            if d <= kFaceLevels:
                continue
            if ca != black and uniform(a, x, y):
                out['faces'] += 1
                if d > out['face_largest']:
                    out['face_largest'] = d
                    out['face_at'] = (x, y, ca, cb)
            if ca != black and cb != black:
                out['lit_changes'] += 1
                if out['lit_at'] is None:
                    out['lit_at'] = (x, y, ca, cb)
            if not beside(cb, a, x, y) or not beside(ca, b, x, y):
                out['slivers'] += 1
                if out['sliver_at'] is None:
                    out['sliver_at'] = (x, y, ca, cb)
    return out


def place(at):
    x, y, ca, cb = at
    return '(%d, %d) from the top left: desktop %s, page %s' % (x, y, ca, cb)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('xvfb')
    parser.add_argument('program')
    parser.add_argument('page')
    parser.add_argument('--keep')
    args = parser.parse_args()

    begun = time.monotonic()
    with tempfile.TemporaryDirectory(prefix='varnet-pictures-') as folder:
        times = native_pictures(args.xvfb, args.program, folder)
        native = [Image.open(os.path.join(folder, name)).convert('RGB') for name, _ in kPictures]
    print('desktop: %.1f s' % (time.monotonic() - begun))
    web = web_pictures(args.page)
    print('desktop and page: %.1f s' % (time.monotonic() - begun))

    failures = []
    for i, (name, label) in enumerate(kPictures):
        img, state = web[i]
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            native[i].save(os.path.join(args.keep, 'desktop-' + name))
            img.save(os.path.join(args.keep, 'page-' + name))
        # The same frame: the page's clock stands where the desktop's stood.
        if label is not None and times.get(label) != state['nowMs']:
            failures.append('%s: the page drew it at %d ms, the desktop at %s ms' % (name, state['nowMs'],
                                                                                  times.get(label)))
            continue
        c = compare(native[i], img)
        print('%-22s %4d pixels differ (bound %d), largest %3d; faces off by more than %d levels %d; '
              'one sheet colour for another %d; slivers %d' % (
                  name, c['differing'], kMaxDiffering[i], c['largest'], kFaceLevels, c['faces'], c['lit_changes'],
                  c['slivers']))
        if c['faces'] > 0:
            failures.append('%s: %d pixels inside faces differ by more than %d levels, the largest by %d at %s' % (
                name, c['faces'], kFaceLevels, c['face_largest'], place(c['face_at'])))
        if c['differing'] > kMaxDiffering[i]:
            failures.append('%s: %d pixels differ, more than %d; the largest difference is %d at %s' % (
                name, c['differing'], kMaxDiffering[i], c['largest'], place(c['at'])))
        if c['lit_changes'] > kMaxLitChanges:
            failures.append('%s: %d pixels show one sheet colour on the desktop and another in the page, more '
                            'than %d; the first at %s' % (name, c['lit_changes'], kMaxLitChanges, place(c['lit_at'])))
        if c['slivers'] > kMaxSlivers:
            failures.append('%s: %d differing pixels have a colour that the other frame lacks beside them, more '
                            'than %d; the first at %s' % (name, c['slivers'], kMaxSlivers, place(c['sliver_at'])))
    if failures:
        for f in failures:
            print('FAIL: ' + f)
        return 1
    print('the page draws the desktop\'s six pictures but for edge pixels')
    return 0


if __name__ == '__main__':
    sys.exit(main())
