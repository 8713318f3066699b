#!/usr/bin/python3
"""The page's picture for README: the page from disk in Chromium's headless
shell at 960x540, taken once the load control has brought it to all 2048
sheets with their outlines and the animation has run on a little.

    page_shot.py PAGE OUT_PNG
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'web'))
from devtools import Browser  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    page, out = sys.argv[1:]
    with Browser(width=960, height=540) as b:
        b.navigate('file://' + os.path.abspath(page))
        full = "window.varnet && varnet.state().count === 2048 && varnet.state().outline === 1"
        if not b.wait_for(full, 120):
            sys.exit('page_shot: the page did not reach 2048 sheets: %s' % b.evaluate('JSON.stringify(varnet.state())'))
        b.pump(3)
        state = b.evaluate('varnet.state()')
        png = b.screenshot()
        if b.problems:
            sys.exit('page_shot: the page reported: %s' % '; '.join(b.problems))
    with open(out, 'wb') as f:
        f.write(png)
    print('%s (%dx%d, %s at progress %.2f, %d sheets)' % (out, state['winW'], state['winH'], state['phase'],
                                                       state['progress'], state['count']))


if __name__ == '__main__':
    main()
