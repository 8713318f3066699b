#!/usr/bin/python3
"""The page's tests in Chromium's headless shell, through its DevTools protocol.

    page_test.py CASE PAGE

runs one case against the built page (build/web/varnet.html) and exits 0,
or 1 with a message that says what was expected and what was seen. The
cases: draws, served, keys, resize, resize_ratio, lost, hidden, nowebgl
(kCases below).

Every wait is bounded generously and nothing is judged against the wall
clock: on a loaded software rasterizer the page may draw only a few frames
a second, so the cases wait for frames to happen rather than for time to
pass, and read the animation's own clock (state.nowMs) where time matters.
"""

import functools
import http.server
import math
import os
import pathlib
import signal
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import pixels  # noqa: E402

kLoadSeconds = 90     # from navigation until the program runs
kWaitSeconds = 60     # any other condition the page should reach
kQuietSeconds = 2.0   # how long a stopped page is watched for a frame
kMinGroups = 6        # of the eight colour groups, in one screenshot
kHideSeconds = 3.0    # how long the page stays hidden
kClockMarginMs = 100  # the page's clock against the test's, across the hidden span
kFollowFrames = 10    # frames the page may draw at a size or ratio it has not yet followed

kPhases = ['fall', 'align', 'hold', 'sweep', 'cross-fade']
kEndedText = 'varnet ended with status %d.'
kLostText = 'The WebGL context was lost; varnet waits for the browser to restore it.'
kNoWebGLText = 'varnet needs WebGL 2, which this browser does not give it.'

# A keyboard's keys: (key, code, windowsVirtualKeyCode, text, modifiers).
kArrow = ('ArrowLeft', 'ArrowLeft', 37, None, 0)
kF2 = ('F2', 'F2', 113, None, 0)      # its key code is q's character code
kCtrlA = ('a', 'KeyA', 65, None, 2)    # a character with Control held: the browser's shortcut
# The keys that end the program, and the status each ends it with (its
# character code).
kEndingKeys = [
    (('q', 'KeyQ', 81, 'q', 0), 113),
    (('Escape', 'Escape', 27, None, 0), 27),
    ((' ', 'Space', 32, ' ', 0), 32),
]

# Counts the page's pending animation-frame callbacks: installed before the
# page's own script runs, so that every request and cancel goes through it.
kFrameCounter = r'''
(function () {
  var pending = new Set();
  var request = window.requestAnimationFrame.bind(window);
  var cancel = window.cancelAnimationFrame.bind(window);
  window.requestAnimationFrame = function (callback) {
    var id = request(function (t) { pending.delete(id); callback(t); });
    pending.add(id);
    return id;
  };
  window.cancelAnimationFrame = function (id) { pending.delete(id); cancel(id); };
  Object.defineProperty(window, 'varnetPendingFrames', {get: function () { return pending.size; }});
})();
'''


class Failure(Exception):
    """A check that did not hold: the message says what was expected and seen."""


def expect(condition, expected, seen):
    if not condition:
        raise Failure('expected %s; saw %s' % (expected, seen))


def state(b):
    return b.evaluate('window.varnet.state()')


def status_text(b):
    return b.evaluate("document.getElementById('status').textContent")


def wait_state(b, predicate, what, seconds=kWaitSeconds):
    """wait_state: polls the page's state until predicate holds; the state."""
    deadline = time.monotonic() + seconds
    s = None
    while True:
        s = state(b)
        if predicate(s):
            return s
        if time.monotonic() >= deadline:
            raise Failure('expected %s within %d s; saw %s' % (what, seconds, s))
        b.pump(0.1)


def wait_frames(b, n, what='frames running'):
    """wait_frames: the state once n more frames than now have been drawn."""
    start = state(b)['frames']
    return wait_state(b, lambda s: s['frames'] >= start + n, '%s (%d frames after %d)' % (what, n, start))


def wait_status(b, text, seconds=kWaitSeconds):
    deadline = time.monotonic() + seconds
    while True:
        seen = status_text(b)
        if seen == text:
            return
        if time.monotonic() >= deadline:
            raise Failure('expected #status %r within %d s; saw %r' % (text, seconds, seen))
        b.pump(0.1)


def load(b, url):
    """load: the page at url, up and drawing frames."""
    b.navigate(url, kLoadSeconds)
    b.wait_for('window.varnet !== undefined', kLoadSeconds)
    expect(b.evaluate('window.varnet !== undefined'), 'window.varnet once the page ran', 'none')
    return wait_frames(b, 5)


def expect_clean(b, when):
    expect(not b.problems, 'no console error, exception or CSP violation ' + when, b.problems)


def expect_quiet(b, when):
    """expect_quiet: nothing of the state moves over kQuietSeconds (no frame,
    idle turn, clock step or load step), and no animation frame is requested."""
    before = state(b)
    b.pump(kQuietSeconds)
    after = state(b)
    changed = ['%s %r then %r' % (k, before[k], after[k]) for k in sorted(before) if after[k] != before[k]]
    expect(not changed, 'the whole state unchanged over %.1f s %s' % (kQuietSeconds, when), ', '.join(changed))
    pending = b.evaluate('window.varnetPendingFrames')
    expect(pending == 0, 'no animation frame pending ' + when, pending)


def shows_sheets(b, seconds=kWaitSeconds):
    """shows_sheets: screenshots until one shows kMinGroups colour groups.
    Early on (512 sheets) a picture may happen to miss a group; once the
    count is at 2048 three such pictures in a row are a failure."""
    deadline = time.monotonic() + seconds
    misses_at_top = 0
    while True:
        image = pixels.decode_png(b.screenshot())
        seen = pixels.groups_seen(image)
        if len(seen) >= kMinGroups:
            return image
        s = state(b)
        misses_at_top = misses_at_top + 1 if s['count'] == 2048 else 0
        if misses_at_top >= 3 or time.monotonic() >= deadline:
            raise Failure('expected a screenshot with sheets of at least %d of the 8 groups; saw %s (count %d)'
                          % (kMinGroups, pixels.describe(image), s['count']))
        b.pump(0.5)


def expect_collector_sees(b):
    """expect_collector_sees: the collector catches a planted console.error
    and a planted CSP violation, each once; the plants are then forgotten."""
    before = len(b.problems)
    b.evaluate("console.error('planted by the test')")
    b.evaluate("fetch('http://127.0.0.1:9/').catch(function () {}); 0")
    deadline = time.monotonic() + kWaitSeconds
    while time.monotonic() < deadline:
        planted = b.problems[before:]
        if any('security' in p for p in planted) and any('planted by the test' in p for p in planted):
            break
        b.pump(0.2)
    b.pump(0.5)
    planted = b.problems[before:]
    errors = [p for p in planted if p.startswith('console.error') and 'planted by the test' in p]
    violations = [p for p in planted if p.startswith('log security/') and '127.0.0.1:9' in p]
    expect(len(errors) == 1 and len(violations) == 1,
           'the collector to catch the planted console.error once and the planted CSP violation once', planted)
    del b.problems[before:]


def draws_at(url):
    """The page at url draws: frames run, the title is varnet, a screenshot
    shows sheets of most colour groups, the status line is empty, and
    nothing went wrong on the console."""
    with devtools.Browser() as b:
        s = load(b, url)
        expect(b.evaluate('location.href') == url, 'the page from ' + url, b.evaluate('location.href'))
        expect(s['running'] and not s['ended'] and not s['lost'], 'a running page', s)
        title = b.evaluate('document.title')
        expect(title == 'varnet', 'the title "varnet"', repr(title))
        image = shows_sheets(b)
        expect(pixels.lit_fraction(image) > 0.005, 'sheets lighting more than 0.5% of the picture',
               pixels.describe(image))
        wait_frames(b, 5)
        expect(status_text(b) == '', 'an empty #status', repr(status_text(b)))
        expect_clean(b, 'during the run')
        expect_collector_sees(b)
        return 'frames %d, count %d; %s' % (state(b)['frames'], state(b)['count'], pixels.describe(image))


def case_draws(page):
    return draws_at(pathlib.Path(page).resolve().as_uri())


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def case_served(page):
    folder = os.path.dirname(os.path.abspath(page))
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(QuietHandler, directory=folder))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        return draws_at("http://127.0.0.1:%d/%s" % (server.server_address[1], os.path.basename(page)))
    finally:
        server.shutdown()
        server.server_close()


def case_keys(page):
    """Arrow and function keys, a key with Control, a click and pointer
    motion do nothing; a character key ends the program with its code, and
    nothing runs after it. Each ending key on a fresh page."""
    url = pathlib.Path(page).resolve().as_uri()
    seen = []
    with devtools.Browser() as b:
        b.send('Page.addScriptToEvaluateOnNewDocument', {'source': kFrameCounter})
        for ending, code in kEndingKeys:
            load(b, url)
            pending = b.evaluate('window.varnetPendingFrames')
            expect(pending == 1, 'one animation frame pending while the page runs', pending)
            b.mouse('mouseMoved', 100, 100)
            b.mouse('mousePressed', 400, 300, 'left', 1)
            b.mouse('mouseReleased', 400, 300, 'left', 1)
            for x in range(0, 800, 80):
                b.mouse('mouseMoved', x, 600 - x * 0.6)
            for key in (kArrow, kF2, kCtrlA):
                b.key(*key)
            s = wait_frames(b, 5, 'frames after arrow, F2, Ctrl+A, click and motion')
            expect(not s['ended'] and s['status'] is None and s['running'], 'a running page after them', s)
            expect(status_text(b) == '', 'an empty #status after them', repr(status_text(b)))
            b.key(*ending)
            wait_status(b, kEndedText % code)
            s = state(b)
            expect(s['ended'] and s['status'] == code and not s['running'],
                   'ended with status %d after %r' % (code, ending[0]), s)
            expect_quiet(b, 'after %r' % ending[0])
            seen.append('%r -> %d' % (ending[0], code))
        expect_clean(b, 'during the run')
    return ', '.join(seen)


def float32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def frustum(w, h):
    """frustum: the near plane's half extents for a w x h canvas: the shorter
    side spans -1..1, the longer one keeps the sheets' proportions."""
    return (float32(w / h), 1.0) if w > h else (1.0, float32(h / w))


def resize_window(b, w, h):
    window = b.send('Browser.getWindowForTarget', {'targetId': b.target}, session=None)['windowId']
    b.send('Browser.setWindowBounds', {'windowId': window, 'bounds': {'width': w, 'height': h}}, session=None)


def resize_metrics(b, w, h, ratio):
    b.send('Emulation.setDeviceMetricsOverride', {'width': w, 'height': h, 'deviceScaleFactor': ratio,
                                                  'mobile': False})


# The sizes: (how, CSS width, CSS height, device pixel ratio).
kResizes = [
    ('window', 500, 700, 1),
    ('window', 1000, 400, 1),
    ('metrics', 640, 360, 2),
    ('metrics', 300, 450, 2),
]


def case_resize(page):
    """The canvas follows the window: its pixels are the CSS size times the
    ratio, the program's window is that size, and the projection keeps the
    sheets' proportions."""
    seen = []
    with devtools.Browser() as b:
        load(b, pathlib.Path(page).resolve().as_uri())
        for how, w, h, ratio in kResizes:
            if how == 'window':
                resize_window(b, w, h)
            else:
                resize_metrics(b, w, h, ratio)
            pw, ph = w * ratio, h * ratio
            s = wait_state(b, lambda s: (s['winW'], s['winH']) == (pw, ph),
                           'the program\'s window %dx%d after a %s resize to %dx%d at ratio %d'
                           % (pw, ph, how, w, h, ratio))
            css = b.evaluate('[innerWidth, innerHeight, devicePixelRatio]')
            expect(css == [w, h, ratio], 'the viewport %dx%d at ratio %d' % (w, h, ratio), css)
            expect((s['canvasW'], s['canvasH']) == (pw, ph), 'a canvas of %dx%d pixels' % (pw, ph),
                   (s['canvasW'], s['canvasH']))
            fx, fy = frustum(pw, ph)
            expect((s['frustumX'], s['frustumY']) == (fx, fy), 'the frustum %r x %r for %dx%d' % (fx, fy, pw, ph),
                   (s['frustumX'], s['frustumY']))
            wait_frames(b, 3, 'frames after the resize')
            seen.append('%s %dx%d@%d' % (how, w, h, ratio))
        expect_clean(b, 'during the run')
    return ', '.join(seen)


def device_pixels(css, ratio):
    """device_pixels: a CSS length in device pixels, rounded half up."""
    return int(math.floor(css * ratio + 0.5))


def wait_follows(b, w, h, ratio, what):
    """wait_follows: the state once the canvas and the program's window are
    the w x h CSS viewport at the ratio in device pixels. Fails when the page
    has drawn kFollowFrames frames since the browser first showed that
    viewport without following it (a change it missed), or after
    kWaitSeconds."""
    pw, ph = device_pixels(w, ratio), device_pixels(h, ratio)
    deadline = time.monotonic() + kWaitSeconds
    shown_at = None
    while True:
        s, css = b.evaluate('[window.varnet.state(), [innerWidth, innerHeight, devicePixelRatio]]')
        fitted = (s['canvasW'], s['canvasH'], s['winW'], s['winH']) == (pw, ph, pw, ph)
        if fitted and css == [w, h, ratio]:
            return s
        if shown_at is None and css == [w, h, ratio]:
            shown_at = s['frames']
        late = shown_at is not None and s['frames'] >= shown_at + kFollowFrames
        if late or time.monotonic() >= deadline:
            raise Failure('expected a canvas and window of %dx%d for %s at %dx%d, ratio %r, within %d frames '
                          'of the browser showing it; saw canvas %dx%d, window %dx%d, viewport %r, %s' % (
                              pw, ph, what, w, h, ratio, kFollowFrames, s['canvasW'], s['canvasH'], s['winW'],
                              s['winH'], css, 'after %d frames' % (s['frames'] - shown_at) if shown_at is not None
                              else 'the browser never showed it in %d s' % kWaitSeconds))
        b.pump(0.05)


# A change of the device pixel ratio, with or without a change of the size, in
# each order the browser may report the two in: (name, the start, the
# steps, settled), each size a CSS width, height and ratio. The page opens at
# the start; each step is one Emulation.setDeviceMetricsOverride. Settled, the
# page must follow each step before the next is made; otherwise the steps go
# back to back and the page must follow the last. Emulation changes the ratio
# at a fixed size with neither a resize event nor a change of the media query
# that matched the old ratio (seen in Chromium 156), and a size and ratio
# changed at once may reach the page's resize event with the old ratio.
kRatioChanges = [
    ('together, up', (800, 600, 1), [(640, 360, 2)], True),
    ('together, down', (640, 360, 2), [(800, 600, 1)], True),
    ('size then ratio', (800, 600, 1), [(640, 360, 1), (640, 360, 2)], True),
    ('ratio then size', (800, 600, 1), [(800, 600, 2), (640, 360, 2)], True),
    ('size then ratio, back to back', (800, 600, 1), [(640, 360, 1), (640, 360, 2)], False),
    ('ratio then size, back to back', (800, 600, 1), [(800, 600, 2), (640, 360, 2)], False),
    ('ratio alone, up', (640, 360, 1), [(640, 360, 2)], True),
    ('ratio alone, down', (640, 360, 2), [(640, 360, 1)], True),
    ('ratio alone, to 1.5', (640, 360, 2), [(640, 360, 1.5)], True),
    ('ratio alone, there and back', (640, 360, 1), [(640, 360, 2), (640, 360, 1), (640, 360, 2)], True),
]


def case_resize_ratio(page):
    """The canvas follows every change of the device pixel ratio, alone or
    with the size, whatever the order: after each case's steps the canvas and
    the program's window are the viewport in device pixels, the projection
    keeps the sheets' proportions, and the page draws on at that size. Every
    case runs on a fresh page, and every case's result is reported."""
    url = pathlib.Path(page).resolve().as_uri()
    seen, failed = [], []
    with devtools.Browser() as b:
        for name, start, steps, settled in kRatioChanges:
            try:
                resize_metrics(b, *start)
                load(b, url)
                wait_follows(b, *start, what='the page opened at %r' % (start,))
                for i, (w, h, ratio) in enumerate(steps):
                    resize_metrics(b, w, h, ratio)
                    if settled or i == len(steps) - 1:
                        wait_follows(b, w, h, ratio, '%s, step %d' % (name, i + 1))
                w, h, ratio = steps[-1]
                pw, ph = device_pixels(w, ratio), device_pixels(h, ratio)
                fx, fy = frustum(pw, ph)
                s = state(b)
                expect((s['frustumX'], s['frustumY']) == (fx, fy),
                       'the frustum %r x %r for %dx%d' % (fx, fy, pw, ph), (s['frustumX'], s['frustumY']))
                s = wait_frames(b, 3, 'frames after the change')
                expect((s['canvasW'], s['canvasH'], s['winW'], s['winH']) == (pw, ph, pw, ph),
                       'the canvas and window to stay %dx%d' % (pw, ph),
                       (s['canvasW'], s['canvasH'], s['winW'], s['winH']))
                seen.append('%s: %dx%d' % (name, pw, ph))
            except Failure as e:
                failed.append('%s: %s' % (name, e))
        b.send('Emulation.clearDeviceMetricsOverride')
        expect_clean(b, 'during the run')
    expect(not failed, 'the page to follow every change (%d cases)' % len(kRatioChanges),
           '%d failed:\n  %s\n followed: %s' % (len(failed), '\n  '.join(failed), ', '.join(seen) or 'none'))
    return ', '.join(seen)


def expect_went_on(before, after, gap_seconds, how):
    """expect_went_on: across a span of gap_seconds without frames (the page
    hidden, the context lost) the running phase went on where it was. The
    animation may advance by the time the page drew between the two readings
    (the clock's elapsed time less the span), never by the span: the frame
    that spans it started before the span was seen and ran after it ended,
    and the pause rule moves the phase's start and end by all of it. The
    margin covers the millisecond clock's rounding. Returns the animation's
    advance and the clock's, in ms."""
    duration = after['phaseEnd'] - after['phaseStart']
    advanced_ms = (after['progress'] - before['progress']) * duration
    elapsed_ms = after['nowMs'] - before['nowMs']
    drawn_ms = elapsed_ms - gap_seconds * 1000.0
    expect(0 <= advanced_ms <= drawn_ms + kClockMarginMs,
           'progress %.4f of the %s after %.1f s %s within the %d ms drawn of %.4f before (the phase lasts %d ms)'
           % (after['progress'], after['phase'], gap_seconds, how, drawn_ms, before['progress'], duration),
           'progress %.4f: %d ms of animation over %d ms of clock' % (after['progress'], advanced_ms, elapsed_ms))
    return advanced_ms, elapsed_ms


def next_or_same(before, after):
    i = kPhases.index(before)
    return after in (before, kPhases[(i + 1) % len(kPhases)])


def case_lost(page):
    """A lost context stops the frames and says so; restored, the page draws
    again and the animation goes on where it was."""
    with devtools.Browser() as b:
        b.send('Page.addScriptToEvaluateOnNewDocument', {'source': kFrameCounter})
        load(b, pathlib.Path(page).resolve().as_uri())
        shows_sheets(b)
        # Lost from before a fall's half (a fall lasts 9 s at least), the
        # phase cannot end in the span even if the gap were counted.
        before = wait_state(b, lambda s: s['phase'] == 'fall' and 0.02 < s['progress'] < 0.5,
                            'a fall before its half', kWaitSeconds * 2)
        b.evaluate("window.varnetLose = document.getElementById('canvas').getContext('webgl2')"
                   ".getExtension('WEBGL_lose_context'); 0")
        expect(b.evaluate('window.varnetLose !== null'), 'the WEBGL_lose_context extension', 'none')
        b.evaluate('window.varnetLose.loseContext(); 0')
        wait_status(b, kLostText)
        lost_at = time.monotonic()
        s = state(b)
        expect(s['lost'] and not s['running'], 'a lost page', s)
        expect_quiet(b, 'while the context is lost')
        lost = state(b)
        lost_for = time.monotonic() - lost_at
        b.evaluate('window.varnetLose.restoreContext(); 0')
        wait_status(b, '')
        after = wait_frames(b, 5, 'frames after the restore')
        expect(not after['lost'] and after['running'], 'a running page after the restore', after)
        image = shows_sheets(b)
        expect(next_or_same(lost['phase'], after['phase']),
               'the phase %s or the next after the restore' % lost['phase'], after['phase'])
        expect(after['nowMs'] > lost['nowMs'], 'the clock past %d' % lost['nowMs'], after['nowMs'])
        if after['phase'] == before['phase']:
            expect_went_on(before, after, lost_for, 'lost')
        expect(status_text(b) == '', 'an empty #status', repr(status_text(b)))
        expect_clean(b, 'during the run')
        return 'phase %s %.3f before, %s %.3f after; frames %d -> %d; %s' % (
            before['phase'], before['progress'], after['phase'], after['progress'], before['frames'],
            after['frames'], pixels.describe(image))


def set_window_state(b, window_state):
    window = b.send('Browser.getWindowForTarget', {'targetId': b.target}, session=None)['windowId']
    b.send('Browser.setWindowBounds', {'windowId': window, 'bounds': {'windowState': window_state}}, session=None)


def case_hidden(page):
    """A page hidden for kHideSeconds (its window minimized) runs no frame
    meanwhile and goes on afterwards where it was: the program's pause rule
    moves the phase by a frame's gap of more than a second, so the
    animation's time advances only by the frames outside the hidden span."""
    with devtools.Browser() as b:
        load(b, pathlib.Path(page).resolve().as_uri())
        # A fall lasts 9 s at least: hidden from before its half, it cannot end
        # within the window even if the gap were counted.
        before = wait_state(b, lambda s: s['phase'] == 'fall' and 0.02 < s['progress'] < 0.5,
                            'a fall before its half', kWaitSeconds * 2)
        set_window_state(b, 'minimized')
        deadline = time.monotonic() + kWaitSeconds
        while b.evaluate('document.visibilityState') != 'hidden':
            expect(time.monotonic() < deadline, 'document.visibilityState hidden once minimized',
                   b.evaluate('document.visibilityState'))
            b.pump(0.05)
        hidden_at = time.monotonic()
        frozen = state(b)
        b.pump(kHideSeconds)
        still = state(b)
        visibility = b.evaluate('document.visibilityState')
        hidden_for = time.monotonic() - hidden_at
        expect(visibility == 'hidden', 'still hidden after %.1f s' % kHideSeconds, visibility)
        expect(still['frames'] == frozen['frames'] and still['nowMs'] == frozen['nowMs'],
               'no frame while hidden', 'frames %d then %d' % (frozen['frames'], still['frames']))
        set_window_state(b, 'normal')
        after = wait_state(b, lambda s: s['frames'] > still['frames'], 'a frame once shown again')
        expect(b.evaluate('document.visibilityState') == 'visible', 'visible again',
               b.evaluate('document.visibilityState'))
        expect(after['phase'] == before['phase'], 'the phase %s after showing' % before['phase'], after['phase'])
        advanced_ms, elapsed_ms = expect_went_on(before, after, hidden_for, 'hidden')
        wait_frames(b, 5, 'frames after showing')
        expect_clean(b, 'during the run')
        return 'progress %.4f before hiding, %.4f after (%d ms of animation over %d ms, %.1f s hidden)' % (
            before['progress'], after['progress'], advanced_ms, elapsed_ms, hidden_for)


def case_nowebgl(page):
    """Without WebGL the page says it needs WebGL 2, and throws nothing."""
    with devtools.Browser(['--disable-3d-apis']) as b:
        b.navigate(pathlib.Path(page).resolve().as_uri(), kLoadSeconds)
        wait_status(b, kNoWebGLText, kLoadSeconds)
        webgl2 = b.evaluate("document.createElement('canvas').getContext('webgl2') === null")
        expect(webgl2, 'a browser without WebGL 2', 'a WebGL 2 context')
        b.pump(kQuietSeconds)
        expect(status_text(b) == kNoWebGLText, 'the status to stay', repr(status_text(b)))
        expect_clean(b, 'without WebGL')
        return 'status: ' + status_text(b)


kCases = {
    'draws': case_draws,
    'served': case_served,
    'keys': case_keys,
    'resize': case_resize,
    'resize_ratio': case_resize_ratio,
    'lost': case_lost,
    'hidden': case_hidden,
    'nowebgl': case_nowebgl,
}


def main(argv):
    if len(argv) != 3 or argv[1] not in kCases:
        sys.stderr.write('usage: page_test.py CASE PAGE (CASE: %s)\n' % ' '.join(kCases))
        return 2
    name, page = argv[1], argv[2]
    if not os.path.isfile(page):
        print('page_test %s: no page at %s' % (name, page))
        return 1
    # A test run stopped from outside (ctest's timeout, a closed terminal)
    # unwinds, so that the browser is killed and its profile removed.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda n, frame: sys.exit('page_test %s: stopped by signal %d' % (name, n)))
    started = time.monotonic()
    try:
        detail = kCases[name](page)
    except Failure as e:
        print('page_test %s: FAILED: %s' % (name, e))
        return 1
    except (devtools.ProtocolError, devtools.websocket.WebSocketException, TimeoutError, RuntimeError, OSError) as e:
        print('page_test %s: FAILED: the browser did not do what was asked: %s: %s' % (name, type(e).__name__, e))
        return 1
    print('page_test %s: ok in %.1f s: %s' % (name, time.monotonic() - started, detail))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
