#!/usr/bin/python3
"""The same pictures on Windows: the picture program built for Windows
(tools/pictures/win_main.cpp) and the desktop picture program, both on the
scripted clock in a 640 x 480 window, each under an X server of its own, the
Windows one under Wine, whose opengl32 reaches the same Mesa. The first
frame and the five phase frames must be the same bytes, pixel for pixel
(the desktop program writes PNG, the Windows one PPM; their RGB bytes are
compared). A frame that differs is named with how many pixels differ, where
(the bounding box) and the first of them in both.
    pictures_test.py WITH_XVFB DESKTOP_PICTURES WINDOWS_PICTURES.exe
"""

import os
import subprocess
import sys
import tempfile

from PIL import Image

kHere = os.path.dirname(os.path.abspath(__file__))
kFrames = ['first-frame', 'phase-1-fall', 'phase-2-align', 'phase-3-hold', 'phase-4-sweep', 'phase-5-cross-fade']
kLimitS = 600


def main():
    xvfb, desktop, windows = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        ours, theirs = os.path.join(work, 'desktop'), os.path.join(work, 'windows')
        os.mkdir(ours)
        os.mkdir(theirs)
        env = dict(os.environ, VARNET_WINE_PRIVATE='1')
        runs = [subprocess.Popen([xvfb, desktop, ours], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True),
                subprocess.Popen([xvfb, os.path.join(kHere, 'wine.sh'), windows, 'Z:' + theirs.replace('/', '\\')],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)]
        for name, run in zip(('the desktop picture program', 'the Windows picture program'), runs):
            out, _ = run.communicate(timeout=kLimitS)
            if run.returncode != 0:
                print('FAIL: %s ended with %d:\n%s' % (name, run.returncode, out), file=sys.stderr)
                return 1
        problems = 0
        for frame in kFrames:
            a = Image.open(os.path.join(ours, frame + '.png')).convert('RGB')
            b = Image.open(os.path.join(theirs, frame + '.ppm')).convert('RGB')
            if a.size != b.size:
                print('FAIL: %s: %dx%d on the desktop, %dx%d on Windows' % ((frame,) + a.size + b.size),
                      file=sys.stderr)
                problems += 1
                continue
            da, db = a.tobytes(), b.tobytes()
            if da == db:
                print('%s: the same %d bytes' % (frame, len(da)))
                continue
            w = a.size[0]
            diff = [i // 3 for i in range(0, len(da), 3) if da[i:i + 3] != db[i:i + 3]]
            xs, ys = [p % w for p in diff], [p // w for p in diff]
            first = diff[0]
            print('FAIL: %s: %d pixels differ, within x %d..%d, y %d..%d; the first at (%d, %d): desktop %s, '
                  'Windows %s' % (frame, len(diff), min(xs), max(xs), min(ys), max(ys), first % w, first // w,
                                  tuple(da[3 * first:3 * first + 3]), tuple(db[3 * first:3 * first + 3])),
                  file=sys.stderr)
            problems += 1
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
