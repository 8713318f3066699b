#!/usr/bin/python3
"""firefox_test.py PAGE: the page in Firefox ESR, through WebDriver BiDi.

Run under an X server (tests/support/with-xvfb.sh): Firefox gives WebGL only
outside its headless mode. The page is opened from file:// on a fresh
profile, and must draw: frames run, a screenshot shows sheets lit in several
of the pastel group colours, the title is "varnet", no error is thrown in the
page nor reaches the console. Then q, pressed through the browser's own
input, ends it: the status line says exactly "varnet ended with status
113.", the state says ended with status 113, and no frame runs after that.
Exits 0, or 1 with what was expected and what was seen.
"""

import io
import os
import pathlib
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bidi  # noqa: E402

from PIL import Image  # noqa: E402

kFramesSeconds = 180   # for the first frames: llvmpipe on a loaded machine may be slow
kFramesWanted = 3      # frames that must run after the first reading
kEndSeconds = 30       # for the key to reach the page and end it
kStillSeconds = 2.0    # after the end, the frame count must not move over this
kEndedText = 'varnet ended with status 113.'
kQuitStatus = ord('q')

# A lit sheet's pixel, by the lighting rule of the page: each channel is
# 0.04 + 0.2 * ambient + 0.8 * max(n.L, 0) with the ambient channel 0.8 or
# 1.0, so the channels lie at a common level L >= 0.2 (51 of 255) or at L +
# 0.04 (10 of 255) for the channels that are 1.0 in the sheet's group; 255
# where clamped. The grey-white and white groups have all three alike and
# look the same; the six others each have their own set of bright channels.
kSheetFloor = 50        # 0.2 * 255, less one for rounding
kTintLow, kTintHigh = 8, 12   # 0.04 * 255 = 10.2, give or take rounding
kTintNames = {(False, False, True): 'blue', (False, True, False): 'green', (True, False, False): 'red',
              (True, True, False): 'yellow', (True, False, True): 'magenta', (False, True, True): 'cyan'}
kTintsWanted = 4        # of the six tints, each on at least kTintPixels
kTintPixels = 50
kSheetShare = 0.003     # lit sheets cover at least this share (0.7% at the first frame here)
kStrayShare = 0.01      # pixels that are neither black nor a lit sheet, at most


# Run before the page's own script: the browser's animation frames and timers
# wrapped so that every callback that runs is counted. The page's frame
# counter counts only displays that completed; this sees a loop that goes on
# running even where its display does not.
kCountCallbacks = '''function () {
  var counts = {frames: 0, timers: 0};
  var raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = function (f) {
    return raf(function (t) { counts.frames++; return f(t); });
  };
  ['setTimeout', 'setInterval'].forEach(function (name) {
    var original = window[name].bind(window);
    window[name] = function (f, ms) {
      var rest = Array.prototype.slice.call(arguments, 2);
      return original(function () { counts.timers++; if (typeof f === 'function') f.apply(window, rest); }, ms);
    };
  });
  Object.defineProperty(window, 'varnetCallbacks', {value: counts});
  var errors = [];
  window.addEventListener('error', function (e) {
    errors.push(String(e.message) + ' at ' + e.filename + ':' + e.lineno + ':' + e.colno);
  }, true);
  window.addEventListener('unhandledrejection', function (e) {
    errors.push('unhandled rejection: ' + String(e.reason) + (e.reason && e.reason.stack ? ' at ' + e.reason.stack : ''));
  }, true);
  Object.defineProperty(window, 'varnetErrors', {value: errors});
}'''
kCallbacks = '[window.varnetCallbacks.frames, window.varnetCallbacks.timers]'

# Firefox ESR 140 (Debian 12's) now and then logs this error in the page's
# realm as it runs the preload script above, during the navigation, with no
# stack: it comes from the browser's own side (neither from the page, whose
# errors the listeners above see, nor from the wrappers, which throw nothing
# there). It is let pass on that release alone, and only as it comes then.
kPreloadRace = {'major': 140, 'text': 'Error: Permission denied to access property "length"'}


def page_errors(client, context, navigation, version):
    """page_errors: the page's own errors (its uncaught exceptions and
    rejections, seen by the preload's listeners) and the console's errors,
    as text, but for the preload race of kPreloadRace within the navigation
    (its start and its answer, in ms since 1970)."""
    found = client.evaluate(context, 'window.varnetErrors')
    for entry in client.console_errors():
        race = (version.split('.')[0] == str(kPreloadRace['major']) and entry.get('type') == 'javascript' and
                entry.get('text') == kPreloadRace['text'] and not entry.get('stackTrace') and
                navigation[0] <= entry.get('timestamp', 0) <= navigation[1])
        if not race:
            found.append('%s: %s' % (entry.get('type'), entry.get('text')))
    return found


class Failure(Exception):
    pass


def expect(ok, what, expected, seen):
    if not ok:
        raise Failure('%s: expected %s, saw %s' % (what, expected, seen))


def sheet_class(r, g, b):
    """sheet_class: 'black', 'neutral', a tint's name, or None for a pixel
    that no lit sheet (nor the black background or outline) can have."""
    if r == g == b == 0:
        return 'black'
    low = min(r, g, b)
    if low < kSheetFloor:
        return None
    bright = []
    for c in (r, g, b):
        if c - low <= 1:
            bright.append(False)
        elif kTintLow <= c - low <= kTintHigh or (c == 255 and c - low <= kTintHigh):
            bright.append(True)
        else:
            return None
    if not any(bright):
        return 'neutral'
    if all(bright):
        return None
    return kTintNames[tuple(bright)]


def classify(png):
    """classify: the screenshot's pixels counted by sheet_class."""
    image = Image.open(io.BytesIO(png)).convert('RGB')
    counts = {}
    for n, colour in image.getcolors(maxcolors=1 << 24):
        name = sheet_class(*colour)
        counts[name] = counts.get(name, 0) + n
    return image.size, counts


def check_picture(png):
    (w, h), counts = classify(png)
    total = w * h
    stray = counts.get(None, 0)
    lit = total - counts.get('black', 0) - stray
    expect(lit >= kSheetShare * total, 'lit sheet pixels in the %dx%d screenshot' % (w, h),
           'at least %d (%.1f%%)' % (kSheetShare * total, kSheetShare * 100), lit)
    expect(stray <= kStrayShare * (lit + stray), 'pixels neither black nor of a lit sheet',
           'at most %.0f%% of the non-black ones (%d)' % (kStrayShare * 100, kStrayShare * (lit + stray)),
           '%d of %d' % (stray, lit + stray))
    tints = sorted(name for name in kTintNames.values() if counts.get(name, 0) >= kTintPixels)
    seen = ', '.join('%s %d' % (name, counts.get(name, 0)) for name in sorted(kTintNames.values()))
    expect(len(tints) >= kTintsWanted, 'pastel tints with at least %d pixels each' % kTintPixels,
           'at least %d of the six' % kTintsWanted, '%d (%s; neutral %d)' % (len(tints), seen, counts.get('neutral', 0)))
    return seen


def wait_for(client, context, expression, done, seconds):
    """wait_for: the page's value of expression, read until done(value) or
    the time runs out; returns the last value read."""
    deadline = time.monotonic() + seconds
    while True:
        value = client.evaluate(context, expression)
        if done(value) or time.monotonic() >= deadline:
            return value
        time.sleep(0.1)


def run_case(client, page):
    version = client.new_session()['capabilities']['browserVersion']
    client.subscribe(['log.entryAdded'])
    client.add_preload_script(kCountCallbacks)
    context = client.top_context()
    started = time.monotonic()
    navigation = [time.time() * 1000]
    client.navigate(context, page.as_uri())
    navigation.append(time.time() * 1000)

    state = 'window.varnet ? window.varnet.state() : null'
    first = wait_for(client, context, state, lambda s: s is not None and s['frames'] >= 1, kFramesSeconds)
    expect(first is not None and first['frames'] >= 1, 'the first frame within %d s' % kFramesSeconds,
           'window.varnet.state().frames >= 1', first and first['frames'])
    goal = first['frames'] + kFramesWanted
    later = wait_for(client, context, state, lambda s: s['frames'] >= goal, kFramesSeconds)
    expect(later['frames'] >= goal, 'frames within %d s' % kFramesSeconds,
           'at least %d (%d more than first read)' % (goal, kFramesWanted), later['frames'])
    drawing = time.monotonic() - started
    expect(later['running'] and not later['ended'] and not later['lost'], 'the state while drawing',
           'running, not ended, not lost', later)
    counted = client.evaluate(context, kCallbacks)
    expect(counted[0] >= later['frames'], 'animation-frame callbacks counted while drawing',
           'at least the %d frames drawn' % later['frames'], counted[0])
    status = client.evaluate(context, 'document.getElementById("status").textContent')
    expect(status == '', 'the status line while drawing', "''", repr(status))

    tints = check_picture(client.screenshot(context))

    title = client.evaluate(context, 'document.title')
    expect(title == 'varnet', 'the document title', "'varnet'", repr(title))

    client.press_key(context, 'q')
    ended = wait_for(client, context, 'window.varnet.state()', lambda s: s['ended'], kEndSeconds)
    expect(ended['ended'], 'state.ended within %d s of q' % kEndSeconds, True, ended['ended'])
    expect(ended['status'] == kQuitStatus, 'state.status after q', kQuitStatus, ended['status'])
    expect(not ended['running'], 'state.running after q', False, ended['running'])
    status = client.evaluate(context, 'document.getElementById("status").textContent')
    expect(status == kEndedText, 'the status line after q', repr(kEndedText), repr(status))
    before = client.evaluate(context, 'window.varnet.state()')
    callbacks = client.evaluate(context, kCallbacks)
    client.pump(kStillSeconds)
    after = client.evaluate(context, 'window.varnet.state()')
    expect(after['frames'] == before['frames'] and after['idles'] == before['idles'],
           'frames and idle turns over %.0f s after the end' % kStillSeconds,
           'unchanged at %d and %d' % (before['frames'], before['idles']),
           '%d and %d' % (after['frames'], after['idles']))
    callbacks_after = client.evaluate(context, kCallbacks)
    expect(callbacks_after == callbacks,
           'animation-frame and timer callbacks run over %.0f s after the end' % kStillSeconds,
           'unchanged at %d and %d' % tuple(callbacks), '%d and %d' % tuple(callbacks_after))

    client.pump(0.2)
    errors = page_errors(client, context, navigation, version)
    expect(not errors, 'errors in the page or on the console', 'none', '; '.join(errors))
    return 'frames ran (%d within %.1f s of the navigation), tints %s, q ended it after frame %d' % (
        later['frames'], drawing, tints, before['frames'])


def main():
    if len(sys.argv) != 2:
        print('usage: firefox_test.py PAGE', file=sys.stderr)
        return 2
    page = pathlib.Path(sys.argv[1]).resolve()
    if not page.is_file():
        print('FAIL: no page at %s (build it first)' % page)
        return 1
    # A stop from ctest's timeout still ends the browser and removes its profile.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit('FAIL: stopped from outside'))
    process = profile = client = None
    try:
        process, profile, port, log = bidi.start_firefox()
        client = bidi.Client(port)
        print('PASS: ' + run_case(client, page))
        return 0
    except (Failure, bidi.BidiError, bidi.websocket.WebSocketException, RuntimeError, OSError) as e:
        print('FAIL: %s' % e)
        if profile is not None:
            print('--- the end of Firefox\'s output:\n' + bidi.read_log(log, 1500))
        return 1
    finally:
        if client is not None:
            client.close()
        bidi.stop_firefox(process, profile)


if __name__ == '__main__':
    sys.exit(main())
