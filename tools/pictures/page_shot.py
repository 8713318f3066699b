#!/usr/bin/python3
"""The page's picture for README: the picture program's page
(tools/pictures/web_main.cpp) in Chromium's headless shell, its canvas
filling a 960x540 window at device scale 1, on the scripted clock that
moves on 10 ms at every reading, taken at the align phase's picture frame
as the desktop picture program picks it (tools/pictures/picks.cpp): all
2048 sheets with their outlines, turning upright. The same page on the same
machine gives the same bytes.

    page_shot.py PICTURES_PAGE OUT_PNG

Each call of Module._picturesNextFrame() runs the program's frames up to the
next picture's frame (the first frame, then the fall's, then the align's);
the picture is the page as the compositor shows it after that call, and it
must equal the drawing buffer read back in the same evaluation as the frame
was drawn, so that it is that frame and nothing drawn before or after it.
"""

import base64
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'web'))
from devtools import Browser  # noqa: E402

W = 960
H = 540

# The picture's number from _picturesNextFrame: 0 the first frame, 1 the
# fall, 2 the align phase (picks.h's order).
ALIGN = 2

# Loading the page, and one call of the frame loop (up to some 800 frames
# of 2048 sheets on a software rasterizer).
kLoadSeconds = 120
kCallSeconds = 600

# One call: the next picture's frame drawn and, for the align frame, read
# back in the same task.
kNextPicture = ('(function () { var k = Module._picturesNextFrame();'
                ' return {k: k, pixels: k === %d ? window.varnet.pixels() : null, state: window.varnet.state()}; })()'
                % ALIGN)


def fail(text):
    sys.exit('page_shot: ' + text)


def png_rgb(data):
    """png_rgb: the RGB bytes, top row first, and the size of an 8-bit,
    non-interlaced RGB or RGBA PNG (what the shell's screenshots are)."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        fail('the screenshot is not a PNG')
    pos, idat, head = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            head = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat.append(body)
        pos += 12 + length
    w, h, depth, colour, _, _, interlace = head
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        fail('the screenshot is a PNG of depth %d, colour type %d, interlace %d' % (depth, colour, interlace))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b''.join(idat))
    stride = w * bpp
    prev = bytearray(stride)
    out = bytearray()
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif f == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif f == 3:
            for i in range(stride):
                line[i] = (line[i] + ((line[i - bpp] if i >= bpp else 0) + prev[i]) // 2) & 255
        elif f == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        elif f != 0:
            fail('the screenshot has a PNG row filter %d' % f)
        out += line if bpp == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3)
        prev = line
    return w, h, bytes(out)


def buffer_rgb(p):
    """buffer_rgb: the drawing buffer (RGBA rows from the bottom up) as RGB
    bytes, top row first."""
    rgba = base64.b64decode(p['rgba'])
    w, h = p['width'], p['height']
    rows = []
    for y in range(h - 1, -1, -1):
        row = rgba[y * w * 4:(y + 1) * w * 4]
        rows.append(bytes(v for i, v in enumerate(row) if i % 4 != 3))
    return b''.join(rows)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    page, out = sys.argv[1:]
    with Browser(width=W, height=H) as b:
        b.send('Emulation.setDeviceMetricsOverride', {'width': W, 'height': H, 'deviceScaleFactor': 1,
                                                      'mobile': False})
        b.navigate('file://' + os.path.abspath(page), seconds=kLoadSeconds)
        if not b.wait_for("typeof window.varnet === 'object' && typeof Module._picturesReshape === 'function'",
                          kLoadSeconds):
            fail('the picture page did not start: %s' % (b.problems or 'no error in its console'))
        if b.evaluate('Module._picturesReshape(%d, %d)' % (W, H)) != 1:
            fail('the picture page did not take the size %dx%d' % (W, H))
        s = b.evaluate('window.varnet.state()')
        if (s['canvasW'], s['canvasH'], s['winW'], s['winH']) != (W, H, W, H):
            fail('the picture page has a %dx%d canvas and a %dx%d window, not %dx%d' %
                 (s['canvasW'], s['canvasH'], s['winW'], s['winH'], W, H))
        for i in range(ALIGN + 1):
            result = b.send('Runtime.evaluate', {'expression': kNextPicture, 'returnByValue': True},
                            timeout=kCallSeconds)
            if 'exceptionDetails' in result:
                d = result['exceptionDetails']
                fail('the page threw: %s' % d.get('exception', {}).get('description', d.get('text')))
            r = result['result']['value']
            if r['k'] != i:
                fail('call %d of _picturesNextFrame gave %d, not %d (state %s)' % (i + 1, r['k'], i, r['state']))
        state = r['state']
        frame = r['pixels']
        png = b.screenshot()
        if b.problems:
            fail('the page reported: %s' % '; '.join(b.problems))
    if (frame['width'], frame['height']) != (W, H):
        fail('the drawing buffer is %dx%d, not %dx%d' % (frame['width'], frame['height'], W, H))
    w, h, shown = png_rgb(png)
    if (w, h) != (W, H):
        fail('the screenshot is %dx%d, not %dx%d' % (w, h, W, H))
    drawn = buffer_rgb(frame)
    if shown != drawn:
        differing = sum(1 for i in range(0, len(shown), 3) if shown[i:i + 3] != drawn[i:i + 3])
        fail('the screenshot is not the align frame: %d of its %d pixels differ' % (differing, W * H))
    with open(out, 'wb') as f:
        f.write(png)
    print('%s (%dx%d, %s at progress %.3f, %d ms on the scripted clock, %d sheets, outlines %s)' % (
        out, W, H, state['phase'], state['progress'], state['nowMs'], state['count'],
        'on' if state['outline'] else 'off'))


if __name__ == '__main__':
    main()
