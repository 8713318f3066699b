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

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'web'))
from devtools import Browser  # noqa: E402
import pixels  # noqa: E402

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
    shown = pixels.decode_png(png)
    if shown.size != (W, H):
        fail('the screenshot is %dx%d, not %dx%d' % (shown.size[0], shown.size[1], W, H))
    drawn = pixels.from_rgba(frame['width'], frame['height'], frame['rgba'])
    if shown.tobytes() != drawn.tobytes():
        differing = sum(1 for a, b in zip(shown.getdata(), drawn.getdata()) if a != b)
        fail('the screenshot is not the align frame: %d of its %d pixels differ' % (differing, W * H))
    with open(out, 'wb') as f:
        f.write(png)
    print('%s (%dx%d, %s at progress %.3f, %d ms on the scripted clock, %d sheets, outlines %s)' % (
        out, W, H, state['phase'], state['progress'], state['nowMs'], state['count'],
        'on' if state['outline'] else 'off'))


if __name__ == '__main__':
    main()
