#!/usr/bin/python3
"""varnet.exe under Wine, in a real X server (this test runs under
tests/support/with-xvfb.sh) with Mesa's GL behind Wine's opengl32, and where
the case needs one, a real window manager (openbox, started here). One case
a run:
    window_test.py VARNET.exe CASE
Each run has a Wine prefix of its own (tests/win/wine.sh, copied from one
made once), so that no two X servers share a Wine desktop.

The screenshots are read by the rule of tests/web/pixels.py (the eight
pastel groups), through the XWD reader of debian/tests/sheets.
"""

import os
import subprocess
import sys
import tempfile
import time

kHere = os.path.dirname(os.path.abspath(__file__))
kTop = os.path.join(kHere, '..', '..')
sys.path.insert(0, os.path.join(kTop, 'tests', 'web'))
import pixels  # noqa: E402


sheets = pixels.load_sheets()

kWine = os.path.join(kHere, 'wine.sh')
kLimitS = 60          # how long a window, a screenshot or an exit may take (Wine starts in 1..2 s)
kRunS = 3             # how long it draws before a screenshot
kDefaultSide = 300    # freeglut's window side when no usable -geometry is given
kMinGroups = 6        # groups that must show, of the eight
kLoadS = 40           # how long the load control may take to reach all 2048 sheets
# freeglut on Windows reads the DISPLAY variable as a device name for the
# screen's metrics. Wine hands its X display's variable on to Windows
# programs, where no such device exists; Windows itself has no such variable.
kWineDisplayNote = ('fgPlatformInitialize: CreateDC failed, Screen size info may be incorrect',
                    "This is quite likely caused by a bad '-display' parameter")


# The helpers this run started (the window manager), stopped at its end.
g_helpers = []


class Failure(Exception):
    pass


def run(*args, timeout=kLimitS, check=True):
    """run: a tool's output; a failure names the command."""
    p = subprocess.run(list(args), capture_output=True, text=True, timeout=timeout)
    if check and p.returncode != 0:
        raise Failure('%s failed (%d): %s' % (' '.join(args), p.returncode, p.stderr.strip()))
    return p.stdout


class Program:
    """varnet.exe started under Wine with ARGS, its output kept in files."""

    def __init__(self, exe, args, work):
        self.out = open(os.path.join(work, 'out'), 'w+')
        self.err = open(os.path.join(work, 'err'), 'w+')
        env = dict(os.environ, VARNET_WINE_PRIVATE='1')
        self.proc = subprocess.Popen([kWine, exe] + list(args), stdout=self.out, stderr=self.err,
                                     stdin=subprocess.DEVNULL, cwd=work, env=env)

    def window(self):
        """window: the visible window titled varnet (its X id), once it shows."""
        deadline = time.monotonic() + kLimitS
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise Failure('the program ended with %d before its window showed; %s' % (self.proc.returncode,
                                                                                        self.stderr()))
            ids = run('xdotool', 'search', '--onlyvisible', '--name', '^varnet$', check=False).split()
            if ids:
                return ids[0]
            time.sleep(0.2)
        raise Failure('no visible window titled varnet within %d s; %s' % (kLimitS, self.stderr()))

    def status(self, limit=kLimitS):
        """status: the exit status, once the program has ended within limit seconds."""
        try:
            return self.proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            raise Failure('the program still runs %d s on' % limit)

    def stderr(self):
        self.err.flush()
        self.err.seek(0)
        return 'stderr: %r' % self.err.read()

    def own_stderr(self):
        """own_stderr: what the program wrote to stderr, less Wine's note."""
        self.err.flush()
        self.err.seek(0)
        lines = [l for l in self.err.read().splitlines() if l.strip()]
        return [l for l in lines if not any(note in l for note in kWineDisplayNote)]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=kLimitS)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def geometry(window):
    """geometry: the window's width and height, as the X server has them."""
    values = dict(l.split('=', 1) for l in run('xdotool', 'getwindowgeometry', '--shell', window).split())
    return int(values['WIDTH']), int(values['HEIGHT'])


def screenshot(window, work, name='shot'):
    """screenshot: the window's pixels as an RGB image, and its size."""
    path = os.path.join(work, name + '.xwd')
    with open(path, 'wb') as f:
        subprocess.run(['xwd', '-silent', '-id', window], stdout=f, check=True, timeout=kLimitS)
    return sheets.read_xwd(path)


def check_sheets(image, what):
    groups = pixels.groups_seen(image)
    if len(groups) < kMinGroups:
        raise Failure('%s: %d colour groups show, fewer than %d: %s' % (what, len(groups), kMinGroups,
                                                                       pixels.describe(image)))


def start_window_manager(work):
    """start_window_manager: openbox on this X server, once it manages."""
    log = open(os.path.join(work, 'openbox.log'), 'w')
    wm = subprocess.Popen(['openbox', '--sm-disable'], stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    g_helpers.append(wm)
    deadline = time.monotonic() + kLimitS
    while time.monotonic() < deadline:
        if subprocess.run(['wmctrl', '-m'], capture_output=True).returncode == 0:
            return wm
        time.sleep(0.1)
    wm.kill()
    raise Failure('openbox did not start within %d s' % kLimitS)


def press(window, key):
    run('xdotool', 'mousemove', '--window', window, '--sync', '50', '50')
    run('xdotool', 'windowfocus', '--sync', window)
    run('xdotool', 'key', key)


# The cases. Each takes the program's arguments and a check.
def case_draws(program, work):
    window = program.window()
    if run('xdotool', 'getwindowname', window).strip() != 'varnet':
        raise Failure('the window is titled %r' % run('xdotool', 'getwindowname', window))
    size = geometry(window)
    if size != (kDefaultSide, kDefaultSide):
        raise Failure('the window is %dx%d, not the default %dx%d' % (size + (kDefaultSide, kDefaultSide)))
    time.sleep(kRunS)
    image, _ = screenshot(window, work)
    lit = pixels.lit_fraction(image)
    if not 0.005 <= lit <= 0.9:
        raise Failure('sheets cover %.1f%% of the window: %s' % (100 * lit, pixels.describe(image)))
    check_sheets(image, 'the window')
    print('draws: ' + pixels.describe(image))
    press(window, 'q')
    expect_status(program, 113)
    if program.own_stderr():
        raise Failure('the program wrote to stderr: %r' % program.own_stderr())


def expect_status(program, want):
    status = program.status()
    if status != want:
        raise Failure('the program ended with status %d, not %d; %s' % (status, want, program.stderr()))


def key_case(key, code):
    def case(program, work):
        window = program.window()
        time.sleep(1)
        press(window, key)
        expect_status(program, code)
    return case


def case_close(program, work):
    start_window_manager(work)
    program.window()
    time.sleep(1)
    # As the window manager's close button does: openbox asks the window to close.
    run('wmctrl', '-c', 'varnet')
    expect_status(program, 0)


def case_resize(program, work):
    start_window_manager(work)
    window = program.window()
    time.sleep(1)
    want = (640, 480)
    run('wmctrl', '-r', 'varnet', '-e', '0,-1,-1,%d,%d' % want)
    deadline = time.monotonic() + kLimitS
    while geometry(window) != want and time.monotonic() < deadline:
        time.sleep(0.1)
    if geometry(window) != want:
        raise Failure('the window is %dx%d after the window manager made it %dx%d' % (geometry(window) + want))
    time.sleep(kRunS)
    image, _ = screenshot(window, work)
    if image.size != want:
        raise Failure('the screenshot is %dx%d' % image.size)
    check_sheets(image, 'the resized window')
    # The drawing fills the new size: sheets show beyond the first 300 x 300
    # (a viewport left at the old size would leave all of that black), on the
    # right and at the top alike (GL's viewport grows from the bottom left).
    right = image.crop((kDefaultSide, 0, want[0], want[1]))
    top = image.crop((0, 0, want[0], want[1] - kDefaultSide))
    for part, name in ((right, 'right of the first 300 columns'), (top, 'above the bottom 300 rows')):
        if pixels.lit_fraction(part) < 0.01:
            raise Failure('no sheets %s: %s' % (name, pixels.describe(part)))
    print('resized: ' + pixels.describe(image))
    press(window, 'q')
    expect_status(program, 113)


def case_load(program, work):
    window = program.window()
    deadline = time.monotonic() + kLoadS
    seen = []
    n = 0
    while time.monotonic() < deadline:
        time.sleep(0.5)
        image, _ = screenshot(window, work, 'load')
        thin, direct = pixels.outline_census(image)
        seen.append((thin, direct))
        n += 1
        if thin + direct >= 20 and thin > direct and len(pixels.groups_seen(image)) >= kMinGroups:
            print('load: outlines after %d screenshots: %d one-pixel black lines between sheets, '
                  '%d places where sheets touch; %s' % (n, thin, direct, pixels.describe(image)))
            press(window, 'q')
            expect_status(program, 113)
            return
    raise Failure('no screenshot in %d s shows the outlines of the full count (lines between sheets, '
                  'touching places): %s' % (kLoadS, seen[-8:]))


def geometry_case(value, want, complains):
    def case(program, work):
        window = program.window()
        size = geometry(window)
        if size != want:
            raise Failure('-geometry %s: the window is %dx%d, not %dx%d' % ((value,) + size + want))
        time.sleep(1)
        press(window, 'q')
        expect_status(program, 113)
        said = program.own_stderr()
        if complains and not (len(said) == 1 and said[0].startswith('varnet: -geometry "%s": ' % value)):
            raise Failure('-geometry %s: stderr should name the value once: %r' % (value, said))
        if not complains and said:
            raise Failure('-geometry %s: the program wrote to stderr: %r' % (value, said))
    return case


kCases = {
    'draws': ([], case_draws),
    'key_q': ([], key_case('q', 113)),
    'key_escape': ([], key_case('Escape', 27)),
    'key_space': ([], key_case('space', 32)),
    'close': ([], case_close),
    'resize': ([], case_resize),
    'load': ([], case_load),
    'geometry_size': (['-geometry', '500x400'], geometry_case('500x400', (500, 400), False)),
    'geometry_banana': (['-geometry', 'banana'], geometry_case('banana', (kDefaultSide, kDefaultSide), True)),
    'geometry_zero': (['-geometry', '0x0'], geometry_case('0x0', (kDefaultSide, kDefaultSide), True)),
    'geometry_too_wide': (['-geometry', '16385x300'], geometry_case('16385x300', (kDefaultSide, kDefaultSide), True)),
    'geometry_place': (['-geometry', '+20+30'], geometry_case('+20+30', (kDefaultSide, kDefaultSide), False)),
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in kCases:
        print('usage: %s VARNET.exe CASE (one of %s)' % (sys.argv[0], ', '.join(kCases)), file=sys.stderr)
        return 2
    exe, name = os.path.abspath(sys.argv[1]), sys.argv[2]
    args, case = kCases[name]
    with tempfile.TemporaryDirectory() as work:
        program = Program(exe, args, work)
        try:
            case(program, work)
        except (Failure, subprocess.TimeoutExpired) as e:
            print('FAIL: %s: %s' % (name, e), file=sys.stderr)
            return 1
        finally:
            program.stop()
            for helper in g_helpers:
                helper.kill()
                helper.wait()
    print('%s: passed' % name)
    return 0


if __name__ == '__main__':
    sys.exit(main())
