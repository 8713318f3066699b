#!/usr/bin/python3
"""varnet-saver against the daemons' contract, without a daemon, in a real X
server (this test runs under tests/support/with-xvfb.sh) with Mesa's GL. The
daemon's part is played by saver_host (host.cpp): a window on a
double-buffered TrueColor visual of depth 24, as the daemons' GL helper picks
it, whose id it prints, and which it resizes or destroys on command. One case
a run:
    saver_test.py VARNET-SAVER SAVER_HOST CASE

The screenshots are read by the rule of tests/web/pixels.py (the eight
pastel groups), through the XWD reader of debian/tests/sheets. What the
program does inside (its sheet count, its frame time, its phase) is read
from its memory, /proc/PID/mem at the addresses nm gives for its globals: the
program as the daemon runs it, with nothing added for the test.
"""

import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

kHere = os.path.dirname(os.path.abspath(__file__))
kTop = os.path.join(kHere, '..', '..')
sys.path.insert(0, os.path.join(kTop, 'tests', 'web'))
import pixels  # noqa: E402


sheets = pixels.load_sheets()

kLimitS = 20          # how long a start, a screenshot or an exit may take at most
kStopBoundS = 0.200   # SIGTERM or SIGINT to the end of the process, the daemons' need
kDrawS = 1.5          # how long it draws before the first screenshot
kMinGroups = 6        # groups that must show, of the eight
kMinChanged = 0.01    # share of the pixels that must differ between two screenshots
kPreview = (480, 300)  # the settings dialog's preview
kScreen = (1024, 768)  # the screen of with-xvfb.sh: the daemon's full-screen window
kPauseS = 3.0         # how long the program is stopped
kLoadS = 30           # how long the count may take to settle
# The daemon's environment: these variables and no other.
kDaemonVariables = ('DISPLAY', 'HOME', 'PATH', 'XAUTHORITY', 'LANG', 'DBUS_SESSION_BUS_ADDRESS',
                    'XSCREENSAVER_WINDOW')
# The load control's target and band, and the count's limits (src/app/app.h).
kTargetMs, kBandMs, kMinCount, kMaxCount, kStartCount = 31, 4, 128, 2048, 512


class Failure(Exception):
    pass


def run(*args, check=True):
    p = subprocess.run(list(args), capture_output=True, text=True, timeout=kLimitS)
    if check and p.returncode != 0:
        raise Failure('%s failed (%d): %s' % (' '.join(args), p.returncode, p.stderr.strip()))
    return p.stdout


class Host:
    """The daemon's window: saver_host, with commands through its stdin."""

    def __init__(self, size, visual=None):
        args = [g_host, str(size[0]), str(size[1])] + ([visual] if visual else [])
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().split()
        if len(line) != 2:
            raise Failure('saver_host printed no window id')
        self.hex, self.decimal = line
        self.size = size

    def command(self, line):
        self.proc.stdin.write(line + '\n')
        self.proc.stdin.flush()
        if self.proc.stdout.readline().strip() != 'done':
            raise Failure('saver_host did not carry out %r' % line)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.wait(timeout=kLimitS)


class Saver:
    """varnet-saver started with ARGS and, besides this run's environment or
    in place of it (ENV_ONLY), the variables EXTRA; stdin is /dev/null as the
    daemon has it, stdout and stderr go to files."""

    def __init__(self, work, args=(), extra=None, env_only=None):
        self.err = open(os.path.join(work, 'saver.err'), 'w+')
        self.out = open(os.path.join(work, 'saver.out'), 'w+')
        if env_only is not None:
            env = dict(env_only)
        else:
            env = dict(os.environ)
            env.pop('XSCREENSAVER_WINDOW', None)
        env.update(extra or {})
        self.proc = subprocess.Popen([g_saver] + list(args), stdin=subprocess.DEVNULL, stdout=self.out,
                                     stderr=self.err, env=env, cwd=work)

    def running(self):
        return self.proc.poll() is None

    def alive(self):
        if not self.running():
            raise Failure('the program ended with %d; %s' % (self.proc.returncode, self.stderr()))

    def wait(self, limit=kLimitS):
        try:
            return self.proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            raise Failure('the program still runs %g s on' % limit)

    def lines(self):
        self.err.flush()
        self.err.seek(0)
        return self.err.read().splitlines()

    def stderr(self):
        return 'stderr: %r' % self.lines()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Memory:
    """The program's globals, read from its memory while it runs: their
    addresses from nm, the program's place from /proc/PID/maps."""

    def __init__(self, program):
        self.path = os.path.realpath(program)
        self.symbols = {}
        for line in run('nm', self.path).splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] in 'bBdD':
                self.symbols[parts[2]] = int(parts[0], 16)
        with open(self.path, 'rb') as f:
            self.relocated = struct.unpack('<H', f.read(18)[16:18])[0] == 3  # ET_DYN: position-independent
        self.pid = self.base = None

    def attach(self, pid):
        """attach: a position-independent program is loaded at the start of
        its first mapping, once it runs."""
        self.pid = pid
        self.base = 0
        if not self.relocated:
            return
        with open('/proc/%d/maps' % pid) as f:
            starts = [int(l.split('-')[0], 16) for l in f
                      if l.rstrip().endswith(' ' + self.path) and l.split()[2] == '00000000']
        if not starts:
            raise Failure('no mapping of %s in the running program' % self.path)
        self.base = starts[0]

    def read(self, name, form):
        if name not in self.symbols:
            raise Failure('the program has no symbol %s' % name)
        with open('/proc/%d/mem' % self.pid, 'rb') as f:
            f.seek(self.base + self.symbols[name])
            return struct.unpack('<' + form, f.read(struct.calcsize(form)))[0]

    def int(self, name):
        return self.read(name, 'i')

    def float(self, name):
        return self.read(name, 'f')

    def pointer(self, name):
        return self.read(name, 'Q')


def screenshot(work, window=None, name='shot'):
    """screenshot: the window's pixels (the root's without one) as an RGB image."""
    path = os.path.join(work, name + '.xwd')
    with open(path, 'wb') as f:
        subprocess.run(['xwd', '-silent'] + (['-id', window] if window else ['-root']), stdout=f, check=True,
                       timeout=kLimitS)
    return sheets.read_xwd(path)[0]


def check_sheets(image, what):
    groups = pixels.groups_seen(image)
    lit = pixels.lit_fraction(image)
    if len(groups) < kMinGroups or not 0.005 <= lit <= 0.9:
        raise Failure('%s: %d colour groups show (at least %d wanted), sheets cover %.1f%%: %s'
                      % (what, len(groups), kMinGroups, 100 * lit, pixels.describe(image)))


def changed_share(a, b):
    pa, pb = a.load(), b.load()
    w, h = a.size
    return sum(1 for y in range(0, h, 2) for x in range(0, w, 2) if pa[x, y] != pb[x, y]) / float(
        ((w + 1) // 2) * ((h + 1) // 2))


def check_draws(saver, work, window, what):
    """check_draws: two screenshots half a second apart show the sheets, and
    differ: the program draws, and goes on drawing."""
    time.sleep(kDrawS)
    saver.alive()
    first = screenshot(work, window, 'first')
    time.sleep(0.5)
    second = screenshot(work, window, 'second')
    check_sheets(first, what)
    check_sheets(second, what)
    share = changed_share(first, second)
    if share < kMinChanged:
        raise Failure('%s: the picture did not move: %.2f%% of the pixels changed in half a second'
                      % (what, 100 * share))
    print('%s: %s; %.0f%% of the pixels changed in half a second' % (what, pixels.describe(second), 100 * share))
    return second


def end_by(saver, signum):
    """end_by: the signal's delivery to the end of the process, in seconds,
    and the status."""
    start = time.monotonic()
    saver.proc.send_signal(signum)
    status = saver.wait()
    return time.monotonic() - start, status


def expect_clean_end(saver, signum=signal.SIGTERM):
    took, status = end_by(saver, signum)
    if status != 0:
        raise Failure('%s ended it with %d, not 0; %s' % (signal.Signals(signum).name, status, saver.stderr()))
    if saver.lines():
        raise Failure('the program wrote to stderr: %r' % saver.lines())
    return took


# The cases.

def handover_case(form, visual=None):
    """The window handed over in one of the daemon's and the user's forms;
    on a VISUAL that carries no frame (no depth buffer, or no back buffer),
    the program draws into a child of its own over the window."""
    def case(work):
        host = Host(kPreview, visual)
        g_cleanup.append(host)
        args, extra = {
            'hex': ([], {'XSCREENSAVER_WINDOW': host.hex}),
            'decimal': ([], {'XSCREENSAVER_WINDOW': host.decimal}),
            'option_hex': (['-window-id', host.hex], {}),
            'option_decimal': (['-window-id', host.decimal], {}),
            # An argument names the window alone: a variable beside it is not read.
            'option_over_variable': (['-window-id', host.hex], {'XSCREENSAVER_WINDOW': 'banana'}),
        }[form]
        said = form
        if visual:
            said += ' on a visual without %s' % {'nodepth': 'a depth buffer', 'single': 'a back buffer'}[visual]
        saver = Saver(work, args, extra)
        g_cleanup.append(saver)
        check_draws(saver, work, host.hex, 'window %s handed over as %s' % (host.hex, said))
        expect_clean_end(saver)
    return case


def case_root(work):
    saver = Saver(work, ['-root'])
    g_cleanup.append(saver)
    check_draws(saver, work, None, 'the root window')
    expect_clean_end(saver)


def own_window(saver):
    deadline = time.monotonic() + kLimitS
    while time.monotonic() < deadline:
        saver.alive()
        ids = run('xdotool', 'search', '--onlyvisible', '--name', '^varnet$', check=False).split()
        if ids:
            return '0x%x' % int(ids[0])
        time.sleep(0.1)
    raise Failure('no window titled varnet within %d s' % kLimitS)


def case_own(work):
    """With no window named, one of its own, titled varnet, which the window
    manager's close ends with 0."""
    saver = Saver(work)
    g_cleanup.append(saver)
    window = own_window(saver)
    check_draws(saver, work, window, 'its own window')
    size = screenshot(work, window).size
    if size != (640, 480):
        raise Failure('its own window is %dx%d, not 640x480' % size)
    host = Host((16, 16))  # a client to send the close from
    g_cleanup.append(host)
    host.command('close %s' % window)
    status = saver.wait(2)
    if status != 0 or saver.lines():
        raise Failure('closed, it ended with %d; %s' % (status, saver.stderr()))
    print('its own window: closed, it ended with 0')


def resize_case(visual=None):
    """A resize is followed: the picture fills the new size (with the old
    viewport the area beyond the first size stays black) and keeps the
    aspect of the new one; on a VISUAL without a depth buffer, the child the
    program draws into follows the window."""
    return lambda work: check_resize(work, visual)


def check_resize(work, visual):
    host = Host(kPreview, visual)
    g_cleanup.append(host)
    saver = Saver(work, [], {'XSCREENSAVER_WINDOW': host.hex})
    g_cleanup.append(saver)
    time.sleep(1)
    saver.alive()
    want = (800, 600)
    host.command('size %d %d' % want)
    image = check_draws(saver, work, host.hex, 'window resized to %dx%d' % want)
    if image.size != want:
        raise Failure('the screenshot is %dx%d' % image.size)
    right = image.crop((kPreview[0], 0, want[0], want[1]))
    top = image.crop((0, 0, want[0], want[1] - kPreview[1]))
    for part, name in ((right, 'right of the first %d columns' % kPreview[0]),
                       (top, 'above the bottom %d rows' % kPreview[1])):
        if pixels.lit_fraction(part) < 0.01:
            raise Failure('no sheets %s: %s' % (name, pixels.describe(part)))
    # And smaller again: nothing is drawn outside the window, and it still shows the sheets.
    host.command('size 200 150')
    time.sleep(0.5)
    small = screenshot(work, host.hex, 'small')
    if small.size != (200, 150):
        raise Failure('the screenshot after the shrink is %dx%d' % small.size)
    check_sheets(small, 'window shrunk to 200x150')
    expect_clean_end(saver)


def signal_case(signum, rounds):
    """SIGTERM or SIGINT ends it with 0 within the bound, in a full-screen
    window, where the frames are the slowest, each round a new program; the
    first round's signal comes while it starts (the daemon's deactivation
    right after its activation), the others' while it draws."""
    def case(work):
        host = Host(kScreen)
        g_cleanup.append(host)
        times = []
        for n in range(rounds):
            saver = Saver(work, [], {'XSCREENSAVER_WINDOW': host.hex})
            g_cleanup.append(saver)
            time.sleep(0.05 if n == 0 else 1 + 0.37 * n)  # a different moment of the frame each round
            saver.alive()
            times.append(expect_clean_end(saver, signum))
        said = ', '.join('%.0f ms' % (1000 * t) for t in times)
        if max(times) > kStopBoundS:
            raise Failure('%s: from the signal to the exit took %s; the bound is %.0f ms'
                          % (signal.Signals(signum).name, said, 1000 * kStopBoundS))
        print('%s: ended with 0 in %s' % (signal.Signals(signum).name, said))
    return case


def case_destroy(work):
    """Destroying the window (closing the preview) ends it with 0, within
    the bound of the signals, each round a new program."""
    times = []
    for n in range(3):
        host = Host(kPreview)
        g_cleanup.append(host)
        saver = Saver(work, [], {'XSCREENSAVER_WINDOW': host.hex})
        g_cleanup.append(saver)
        time.sleep(1 + 0.37 * n)
        saver.alive()
        start = time.monotonic()
        host.command('destroy')
        status = saver.wait()
        times.append(time.monotonic() - start)
        if status != 0 or saver.lines():
            raise Failure('the window destroyed, it ended with %d; %s' % (status, saver.stderr()))
    said = ', '.join('%.0f ms' % (1000 * t) for t in times)
    if max(times) > kStopBoundS:
        raise Failure('from the window\'s destruction to the exit took %s; the bound is %.0f ms'
                      % (said, 1000 * kStopBoundS))
    print('destroyed window: ended with 0 in %s' % said)


def stopped(pid):
    with open('/proc/%d/stat' % pid) as f:
        return f.read().rsplit(')', 1)[1].split()[0] == 'T'


def case_pause(work):
    """SIGSTOP, a few seconds, SIGCONT: the phase goes on from where it
    stopped. Without the pause rule the fall's progress would leap by the
    whole stop, a quarter of the first fall and more."""
    host = Host(kPreview)
    g_cleanup.append(host)
    saver = Saver(work, [], {'XSCREENSAVER_WINDOW': host.hex})
    g_cleanup.append(saver)
    time.sleep(2)  # well inside the first fall, which lasts 9 to 13 s
    saver.alive()
    memory = Memory(g_saver)
    memory.attach(saver.proc.pid)
    saver.proc.send_signal(signal.SIGSTOP)
    while not stopped(saver.proc.pid):
        time.sleep(0.01)
    before = screenshot(work, host.hex, 'before')
    phase, start, end, progress = (memory.pointer('g_phase'), memory.int('g_phaseStart'), memory.int('g_phaseEnd'),
                                   memory.float('g_progress'))
    time.sleep(kPauseS)
    saver.proc.send_signal(signal.SIGCONT)
    time.sleep(0.5)
    saver.alive()
    phase2, start2, progress2 = memory.pointer('g_phase'), memory.int('g_phaseStart'), memory.float('g_progress')
    duration = end - start
    advanced = (progress2 - progress) * duration
    shift = start2 - start
    facts = ('progress %.3f before the stop, %.3f half a second after it (%.0f ms of the %d ms phase); the phase '
             'start moved by %d ms' % (progress, progress2, advanced, duration, shift))
    if phase2 != phase:
        raise Failure('another phase runs after the stop: %s' % facts)
    if not 0 < advanced < 1500:
        raise Failure('the phase did not go on where it was: %s' % facts)
    if not 1000 * kPauseS - 200 <= shift <= 1000 * kPauseS + 1500:
        raise Failure('the phase was not moved by the stop: %s' % facts)
    after = check_draws(saver, work, host.hex, 'after SIGCONT')
    print('stopped %.0f s: %s; %.0f%% of the pixels differ from the last frame before the stop'
          % (kPauseS, facts, 100 * changed_share(before, after)))
    expect_clean_end(saver)


def case_daemon_env(work):
    """With exactly the daemon's environment: the seven variables, no other
    (no LD_LIBRARY_PATH, no GL driver setting, no sanitizer option)."""
    host = Host(kPreview)
    g_cleanup.append(host)
    home = os.path.join(work, 'home')
    os.mkdir(home)
    env = {
        'DISPLAY': os.environ['DISPLAY'],
        'HOME': home,
        'PATH': '/usr/local/bin:/usr/bin:/bin',
        'XAUTHORITY': os.path.join(home, '.Xauthority'),  # none there: the server lets local clients in
        'LANG': 'C.UTF-8',
        'DBUS_SESSION_BUS_ADDRESS': 'unix:path=%s' % os.path.join(work, 'bus'),
        'XSCREENSAVER_WINDOW': host.hex,
    }
    saver = Saver(work, [], env_only=env)
    g_cleanup.append(saver)
    time.sleep(0.5)
    with open('/proc/%d/environ' % saver.proc.pid, 'rb') as f:
        seen = sorted(v.split(b'=', 1)[0].decode() for v in f.read().split(b'\0') if v)
    if seen != sorted(kDaemonVariables):
        raise Failure('the program runs with the variables %s, not the daemon\'s' % seen)
    check_draws(saver, work, host.hex, 'the daemon\'s environment')
    expect_clean_end(saver)


def case_load(work):
    """The load control under the saver at the full-screen size: the count
    moves from its start toward the 31 ms frame. It is read every few
    milliseconds from the start, with the frame time beside it; it has
    settled when it stands at 2048 with quick frames (and the outlines show),
    at 128 with slow ones, or anywhere with frames about 31 ms long."""
    host = Host(kScreen)
    g_cleanup.append(host)
    memory = Memory(g_saver)
    saver = Saver(work, [], {'XSCREENSAVER_WINDOW': host.hex})
    g_cleanup.append(saver)
    memory.attach(saver.proc.pid)
    deadline = time.monotonic() + kLoadS
    samples = []
    while time.monotonic() < deadline:
        saver.alive()
        frame = memory.int('g_nowMs') - memory.int('g_prevMs')
        count = memory.int('g_activeCount')
        if count != 0:  # 0 until the clock starts
            samples.append((count, frame, memory.int('g_outline')))
        time.sleep(0.005)
        recent = samples[-40:]
        if len(recent) < 40:
            continue
        count = recent[-1][0]
        frames = sorted(f for _, f, _ in recent)
        median = frames[len(frames) // 2]
        quick = count == kMaxCount and median <= kTargetMs + kBandMs and recent[-1][2] == 1
        slow = count == kMinCount and median >= kTargetMs - kBandMs
        steady = (kTargetMs - 2 * kBandMs <= median <= kTargetMs + 2 * kBandMs and
                  all(abs(c - count) <= 64 for c, _, _ in recent))
        if not (quick or slow or steady):
            continue
        # It came there from the start: the first count seen is the start's,
        # or one on the way from it, not already the limit.
        first = samples[0][0]
        came = first != count and (first == kStartCount or (first - kStartCount) * (count - kStartCount) > 0)
        if (quick or slow) and not came:
            raise Failure('the count did not come to %d from the start: %s' % (count, samples[:10]))
        way = set(c for c, _, _ in samples)
        how = 'all 2048 with the outlines' if quick else ('128' if slow else 'about %d' % count)
        print('load: the count went from %d to %s in %d samples (%d counts on the way); median frame %d ms; '
              'the first samples (count, frame ms, outline) %s' % (first, how, len(samples), len(way), median,
                                                                    samples[:4]))
        if quick:
            check_outlines(saver, work, host.hex, memory, deadline)
        expect_clean_end(saver)
        return
    raise Failure('the count did not settle toward the %d ms frame in %d s (count, frame ms, outline): %s'
                  % (kTargetMs, kLoadS, samples[-20:]))


def check_outlines(saver, work, window, memory, deadline):
    """check_outlines: a screenshot taken at the full count shows the
    outlines. Where a frame at the full count takes longer than the band,
    the count leaves it for a frame or two, and the outlines with it: the
    screenshots are taken until one shows them."""
    seen = []
    while time.monotonic() < deadline:
        saver.alive()
        if memory.int('g_activeCount') == kMaxCount:
            image = screenshot(work, window, 'load')
            thin, direct = pixels.outline_census(image)
            seen.append((thin, direct))
            if thin + direct >= 20 and thin > direct and len(pixels.groups_seen(image)) >= kMinGroups:
                print('load: at the full count, %d one-pixel black lines between sheets, %d places where sheets '
                      'touch, after %d screenshots; %s' % (thin, direct, len(seen), pixels.describe(image)))
                return
        time.sleep(0.1)
    raise Failure('no screenshot at the full count shows the outlines (one-pixel black lines between sheets, '
                  'places where sheets touch): %s' % seen[-8:])


def case_server_lost(work):
    """The X server gone under it (killed outright): it ends with 1 and one
    line, no core. The server is a second one, started here."""
    read, write = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '640x480x24', '-nolisten', 'tcp'],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env={'PATH': os.environ['PATH']})
    g_cleanup.append(Killed(server))
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        raise Failure('the second Xvfb gave no display')
    saver = Saver(work, [], {'DISPLAY': ':' + number})
    g_cleanup.append(saver)
    time.sleep(1)
    saver.alive()
    server.kill()
    server.wait()
    status = saver.wait(5)
    lines = saver.lines()
    cores = [n for n in os.listdir(work) if n.startswith('core')]
    if status != 1 or len(lines) != 1 or not lines[0].startswith('varnet-saver: ') or cores:
        raise Failure('the server killed, it ended with %d (1 wanted), stderr %r (one line wanted)%s'
                      % (status, lines, ', cores %s' % cores if cores else ''))
    print('the server killed: status 1, %s' % lines[0])


class Killed:
    """A helper process that the run's end kills, if it still runs."""

    def __init__(self, proc):
        self.proc = proc

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def case_no_toolkit(work):
    """The program needs no GLUT at run time: the toolkit's library is not
    among the libraries it names, and no toolkit function is left for the
    loader to find. (The renderer includes the toolkit's header for its GL
    headers alone.)"""
    needed = [l.split('[', 1)[1].rstrip(']') for l in run('readelf', '-d', g_saver).splitlines() if '(NEEDED)' in l]
    undefined = [l.split()[-1] for l in run('nm', '-D', '--undefined-only', g_saver).splitlines()]
    toolkit = [n for n in needed if 'glut' in n.lower()] + [n for n in undefined if n.startswith('glut')]
    if not needed or toolkit:
        raise Failure('the program needs %s (libraries %s)' % (toolkit, needed))
    print('libraries: %s' % ', '.join(needed))


# Several monitors: the cases run under tests/support/with-monitors.sh with
# the layout of the case (WxH+X+Y, the first the primary), -root over all.
def check_monitors(work, monitors, what):
    """check_monitors: a whole view on each monitor, in a screenshot of the
    root (pixels.await_monitors)."""
    lines, problem = pixels.await_monitors(lambda: screenshot(work), monitors, what, kLimitS)
    for line in lines:
        print(line)
    if problem:
        raise Failure(problem)


def monitors_case(layout, change=None):
    """-root over the layout's monitors: one whole view each. With a change,
    xrandr turns the last output off, then on again, while it runs: the
    views follow."""
    def case(work):
        monitors = pixels.parse_layout(layout)
        saver = Saver(work, ['-root'])
        g_cleanup.append(saver)
        time.sleep(kDrawS)
        saver.alive()
        check_monitors(work, monitors, 'the root over %d monitors' % len(monitors))
        if change:
            last = 'DUMMY%d' % (len(monitors) - 1)
            fewer = monitors[:-1]
            fb = (max(x + w for x, y, w, h in fewer), max(y + h for x, y, w, h in fewer))
            run('xrandr', '--output', last, '--off', '--fb', '%dx%d' % fb)
            time.sleep(kDrawS)
            saver.alive()
            check_monitors(work, fewer, 'with %s turned off' % last)
            x, y, w, h = monitors[-1]
            fb = (max(x + w for x, y, w, h in monitors), max(y + h for x, y, w, h in monitors))
            run('xrandr', '--fb', '%dx%d' % fb, '--output', last, '--mode', 'varnet%dx%d' % (w, h), '--pos',
                '%dx%d' % (x, y))
            time.sleep(kDrawS)
            saver.alive()
            check_monitors(work, monitors, 'with %s on again' % last)
        expect_clean_end(saver)
    case.layout = layout
    return case


def bad_case(args=(), variable=None, visual=None, display=None, gone=False):
    """Ends with 1 and exactly one line on stderr, naming the program, and
    no core: an id that is no id or names no window, an argument it does not
    take, a window it cannot draw into, a display it cannot reach."""
    def case(work):
        extra = {}
        host = None
        if visual or gone or '{host}' in ' '.join(list(args) + [variable or '']):
            host = Host(kPreview, visual)
            g_cleanup.append(host)
        if gone:
            host.command('destroy')
        if variable is not None:
            extra['XSCREENSAVER_WINDOW'] = variable.format(host=host.hex if host else '')
        if display is not None:
            extra['DISPLAY'] = display
        env = dict(os.environ)
        env.pop('XSCREENSAVER_WINDOW', None)
        if display == '':
            env.pop('DISPLAY')
            extra.pop('DISPLAY')
        env.update(extra)
        given = [a.format(host=host.hex if host else '') for a in args]
        saver = Saver(work, given, env_only=env)
        g_cleanup.append(saver)
        status = saver.wait(5)
        lines = saver.lines()
        cores = [n for n in os.listdir(work) if n.startswith('core')]
        if status != 1 or len(lines) != 1 or not lines[0].startswith('varnet-saver: ') or cores:
            raise Failure('args %r, XSCREENSAVER_WINDOW %r: status %d (1 wanted), stderr %r (one line wanted)%s'
                          % (given, extra.get('XSCREENSAVER_WINDOW'), status, lines,
                             ', cores %s' % cores if cores else ''))
        print('args %r, XSCREENSAVER_WINDOW %r: status 1, %s' % (given, extra.get('XSCREENSAVER_WINDOW'), lines[0]))
    return case


kBadCases = {
    'bad_empty': bad_case(variable=''),
    'bad_banana': bad_case(variable='banana'),
    'bad_bare_0x': bad_case(variable='0x'),
    'bad_negative': bad_case(variable='-12'),
    'bad_plus': bad_case(variable='+12'),
    'bad_hex_negative': bad_case(variable='0x-1'),
    'bad_overflow_hex': bad_case(variable='0x100000000'),
    'bad_overflow_decimal': bad_case(variable='4294967296'),
    'bad_overflow_long': bad_case(variable='0x1' + '0' * 20),
    'bad_trailing': bad_case(variable='{host}z'),
    'bad_trailing_space': bad_case(variable='{host} '),
    'bad_leading_space': bad_case(variable=' {host}'),
    'bad_no_window': bad_case(variable='0x7ff0001'),
    'bad_zero': bad_case(variable='0'),
    'bad_destroyed': bad_case(variable='{host}', gone=True),
    'bad_option_no_window': bad_case(args=['-window-id', '4294967295']),
    'bad_option_banana': bad_case(args=['-window-id', 'banana']),
    'bad_option_empty': bad_case(args=['-window-id', '']),
    'bad_option_missing': bad_case(args=['-window-id']),
    'bad_unknown': bad_case(args=['-fullscreen']),
    'bad_stray': bad_case(args=['{host}']),
    'bad_help': bad_case(args=['--help']),
    'bad_twice': bad_case(args=['-root', '-window-id', '{host}']),
    'bad_display': bad_case(variable='0x200001', display=':9999'),
    'bad_no_display': bad_case(display=''),
}

kCases = dict({
    'hex': handover_case('hex'),
    'decimal': handover_case('decimal'),
    'option_hex': handover_case('option_hex'),
    'option_decimal': handover_case('option_decimal'),
    'option_over_variable': handover_case('option_over_variable'),
    'visual_nodepth': handover_case('hex', 'nodepth'),
    'visual_single': handover_case('hex', 'single'),
    'root': case_root,
    'own': case_own,
    'resize': resize_case(),
    'resize_nodepth': resize_case('nodepth'),
    'sigterm': signal_case(signal.SIGTERM, 4),
    'sigint': signal_case(signal.SIGINT, 2),
    'destroy': case_destroy,
    'pause': case_pause,
    'daemon_env': case_daemon_env,
    'load': case_load,
    'server_lost': case_server_lost,
    'no_toolkit': case_no_toolkit,
    'monitors_two': monitors_case('1024x768+0+0,1024x768+1024+0'),
    'monitors_three': monitors_case('1920x1080+1280+0,1280x1024+0+0,1024x1280+3200+0'),
    'monitors_change': monitors_case('1024x768+0+0,1024x768+1024+0', change=True),
}, **kBadCases)

g_saver = g_host = None
g_cleanup = []


def main():
    global g_saver, g_host
    if len(sys.argv) == 2 and sys.argv[1] == '--list':
        print(' '.join(kCases))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == '--layout':
        print(getattr(kCases[sys.argv[2]], 'layout', ''))
        return 0
    if len(sys.argv) != 4 or sys.argv[3] not in kCases:
        print('usage: %s VARNET-SAVER SAVER_HOST CASE (one of %s)' % (sys.argv[0], ', '.join(kCases)),
              file=sys.stderr)
        return 2
    g_saver, g_host, name = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    with tempfile.TemporaryDirectory() as work:
        try:
            kCases[name](work)
        except (Failure, subprocess.TimeoutExpired, OSError) as e:
            print('FAIL: %s: %s' % (name, e), file=sys.stderr)
            return 1
        finally:
            for helper in reversed(g_cleanup):
                helper.stop()
    print('%s: passed' % name)
    return 0


if __name__ == '__main__':
    sys.exit(main())
