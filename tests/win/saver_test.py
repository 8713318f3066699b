#!/usr/bin/python3
"""varnet.scr under Wine, as Windows starts a screen saver, in a real X
server (this test runs under tests/support/with-xvfb.sh) and, where the case
needs one, a window manager (openbox). One case a run:
    saver_test.py VARNET.scr SAVER_HOST.exe CASE
Full screen (/s) is started directly; the preview and the settings box are
started by saver_host.exe, which plays the settings page's part (the
preview's parent, the box's owner) and reports what it sees of the saver's
windows; the bad command lines are timed by it too. Each run has a Wine
prefix of its own (tests/win/wine.sh), so that no two X servers share one.
"""

import ctypes
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as wt  # noqa: E402
from window_test import Failure, pixels, run  # noqa: E402

kLimitS = wt.kLimitS
kGraceS = 1.0           # the saver's grace, in which input does not end it
kThreshold = 4          # pixels a pointer may move after the grace without ending it
kRunS = 3               # how long it draws before a screenshot
kStillS = 2             # how long a saver that must not end is watched
kPreview = (152, 112)   # the settings page's preview box, as the host makes it
kResized = (240, 180)   # the preview's parent after the resize
kEndMs = 1000           # a preview ends this soon after its parent goes; a bad command line this
                        # much later than a program that does nothing (Wine's own start is not the saver's)
# Input meant for the grace is sent this soon after the window shows: the
# grace starts before the window is mapped, so what is sent within this is
# inside the second with 0.3 s to spare for Wine's delivery.
kGraceSendS = 0.7
# Wine 10 draws a GL child window inside another process's parent; Wine 8
# leaves the parent white (X BadDrawable).
kPreviewPixelsWine = 10

# Command lines the contract does not know: each must end with a non-zero
# status and a line on stderr, showing no window. DEADHWND is a handle that
# names no window (the host made and destroyed it).
kBadArguments = [
    ['/p'],
    ['/p:'],
    ['/p', 'banana'],
    ['/p:banana'],
    ['/p', '-5'],
    ['/p', '12x'],
    ['/p', '99999999999999999999999'],
    ['/p', '0'],
    ['/p', 'DEADHWND'],
    ['/p:DEADHWND'],
    ['/c:banana'],
    ['/c', 'DEADHWND'],
    ['/x'],
    ['/sx'],
    ['s'],
    ['/'],
    ['/s', 'extra'],
]


def windows_path(path):
    """windows_path: a Unix path as a Windows program names it, on Wine's Z: drive."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def wine_major():
    text = run('wine', '--version', check=False)
    found = re.search(r'wine-(\d+)', text)
    return int(found.group(1)) if found else 0


def screen_size():
    return tuple(int(v) for v in run('xdotool', 'getdisplaygeometry').split())


def window_box(window):
    """window_box: the window's place and size on the screen."""
    values = dict(l.split('=', 1) for l in run('xdotool', 'getwindowgeometry', '--shell', window).split())
    return int(values['X']), int(values['Y']), int(values['WIDTH']), int(values['HEIGHT'])


def root_shot(work, name):
    path = os.path.join(work, name + '.xwd')
    with open(path, 'wb') as f:
        subprocess.run(['xwd', '-silent', '-root'], stdout=f, check=True, timeout=kLimitS)
    image, _ = wt.sheets.read_xwd(path)
    return image


class CursorImage(ctypes.Structure):
    _fields_ = [('x', ctypes.c_short), ('y', ctypes.c_short), ('width', ctypes.c_ushort),
                ('height', ctypes.c_ushort), ('xhot', ctypes.c_ushort), ('yhot', ctypes.c_ushort),
                ('cursor_serial', ctypes.c_ulong), ('pixels', ctypes.POINTER(ctypes.c_ulong)),
                ('atom', ctypes.c_ulong), ('name', ctypes.c_char_p)]


def cursor_opaque_pixels():
    """cursor_opaque_pixels: how many pixels of the pointer's current image,
    as the X server shows it (XFixes), are not fully transparent."""
    x11 = ctypes.CDLL('libX11.so.6')
    fixes = ctypes.CDLL('libXfixes.so.3')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure('cannot open the X display for the pointer\'s image')
    try:
        image = fixes.XFixesGetCursorImage(display)
        if not image:
            raise Failure('the X server gives no pointer image (XFixes)')
        c = image.contents
        opaque = sum(1 for i in range(c.width * c.height) if c.pixels[i] >> 24)
        x11.XFree(image)
        return opaque
    finally:
        x11.XCloseDisplay(display)


# The savers this run started, stopped at its end.
g_programs = []


def saver(exe, args, work):
    program = wt.Program(exe, args, work)
    g_programs.append(program)
    return program


def focus(window):
    run('xdotool', 'windowfocus', '--sync', window)


def ends_with_zero(program):
    wt.expect_status(program, 0)


def still_runs(program, what):
    time.sleep(kStillS)
    if program.proc.poll() is not None:
        raise Failure('%s ended it (status %d); %s' % (what, program.proc.returncode, program.stderr()))


def window_gone_after(window, since):
    """window_gone_after: seconds from since until the X window is gone."""
    deadline = time.monotonic() + kLimitS
    while time.monotonic() < deadline:
        if subprocess.run(['xdotool', 'getwindowname', window], capture_output=True).returncode != 0:
            return time.monotonic() - since
        time.sleep(0.01)
    raise Failure('the window is still there %d s after the input' % kLimitS)


def after_grace(program):
    window = program.window()
    time.sleep(kGraceS + 1)
    return window


# Full screen. Each case gets the saver running with one of the forms of /s.
def case_draws(exe, host, work):
    before = cursor_opaque_pixels()
    if before == 0:
        raise Failure('the X server\'s own pointer shows no pixels, so the check of none could not fail')
    program = saver(exe, ['/s'], work)
    window = program.window()
    box = window_box(window)
    screen = screen_size()
    if box != (0, 0) + screen:
        raise Failure('the window is %dx%d at %d,%d, not the whole %dx%d screen' % (box[2:] + box[:2] + screen))
    time.sleep(kRunS)
    first = root_shot(work, 'first')
    wt.check_sheets(first, 'the full screen')
    time.sleep(1)
    second = root_shot(work, 'second')
    changed = sum(1 for a, b in zip(first.getdata(), second.getdata()) if a != b)
    if changed < 0.01 * first.size[0] * first.size[1]:
        raise Failure('%d pixels changed between two screenshots a second apart' % changed)
    opaque = cursor_opaque_pixels()
    if opaque:
        raise Failure('the pointer shows %d pixels over the screen saver' % opaque)
    print('draws: %s; %d pixels changed in a second; the pointer (%d pixels before) shows none' %
          (pixels.describe(first), changed, before))
    focus(window)
    run('xdotool', 'key', 'space')
    ends_with_zero(program)
    if program.own_stderr():
        raise Failure('the saver wrote to stderr: %r' % program.own_stderr())


def ending_case(form, act, manager=False):
    """ending_case: after the grace, one input act ends the saver with 0."""
    def case(exe, host, work):
        if manager:
            wt.start_window_manager(work)
        program = saver(exe, [form], work)
        window = after_grace(program)
        focus(window)
        sent = time.monotonic()
        act()
        gone = window_gone_after(window, sent)
        ends_with_zero(program)
        print('%s: the window went %.0f ms after the input' % (form, 1000 * gone))
    return case


def move_by(dx, dy):
    def act():
        x, y = (int(v) for v in re.findall(r'\d+', run('xdotool', 'getmouselocation'))[:2])
        run('xdotool', 'mousemove', '--sync', str(x + dx), str(y + dy))
    return act


def case_small_move(exe, host, work):
    program = saver(exe, ['/s'], work)
    window = after_grace(program)
    focus(window)
    move_by(kThreshold, -kThreshold)()
    still_runs(program, 'a move of %d pixels, within the threshold,' % kThreshold)
    run('xdotool', 'key', 'space')
    ends_with_zero(program)


def case_grace(exe, host, work):
    program = saver(exe, ['/s'], work)
    window = None
    deadline = time.monotonic() + kLimitS
    while window is None and time.monotonic() < deadline:
        looked = time.monotonic()
        ids = run('xdotool', 'search', '--onlyvisible', '--name', '^varnet$', check=False).split()
        window = ids[0] if ids else None
        if window is None:
            if program.proc.poll() is not None:
                raise Failure('the saver ended before its window showed; %s' % program.stderr())
            time.sleep(0.02)
    if window is None:
        raise Failure('no window within %d s' % kLimitS)
    focus(window)
    run('xdotool', 'key', 'space')
    run('xdotool', 'click', '1')
    move_by(60, 40)()
    spent = time.monotonic() - looked
    if spent > kGraceSendS:
        raise Failure('sending the input took %.2f s from the window\'s showing, more than the %.1f s that '
                      'keep it inside the grace: this machine is too slow for the check' % (spent, kGraceSendS))
    still_runs(program, 'a key, a click and a move in the grace (sent %.0f ms after the window showed)' %
               (1000 * spent))
    run('xdotool', 'key', 'space')
    ends_with_zero(program)
    print('grace: input within %.0f ms of the window did not end it; a key after did' % (1000 * spent))


def case_close(exe, host, work):
    wt.start_window_manager(work)
    program = saver(exe, ['/s'], work)
    window = program.window()
    run('wmctrl', '-i', '-c', window)
    ends_with_zero(program)


class Host:
    """saver_host.exe under Wine, its report read a line at a time."""

    def __init__(self, host, mode, exe, args, work):
        env = dict(os.environ, VARNET_WINE_PRIVATE='1')
        self.err = open(os.path.join(work, 'host.err'), 'w+')
        self.proc = subprocess.Popen([wt.kWine, host, mode, windows_path(exe)] + list(args), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.err, text=True, cwd=work, env=env)

    def line(self, pattern):
        """line: the next report line, which must match the pattern; its fields."""
        got = self.proc.stdout.readline().strip()
        found = re.match(pattern, got)
        if not found:
            raise Failure('the host reported %r, not a line like %r' % (got, pattern))
        return found

    def say(self, command):
        self.proc.stdin.write(command + '\n')
        self.proc.stdin.flush()

    def stop(self):
        """stop: asked first, so that wine.sh stops its wineserver and removes
        its prefix; killed only where it does not end."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=kLimitS)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.proc.wait()


def preview_case(args):
    def case(exe, host, work):
        # With a window manager, as a settings page has one: without, Wine
        # waits two seconds for the withdrawal of the parent that the host
        # destroys, before the destruction reaches the saver's child.
        wt.start_window_manager(work)
        h = Host(host, 'preview', exe, args, work)
        try:
            child = h.line(r'child size=(\d+)x(\d+) visible=(\d) after=(\d+) foreground=(\w+)$')
            size = (int(child.group(1)), int(child.group(2)))
            if size != kPreview:
                raise Failure('the preview is %dx%d in a %dx%d parent' % (size + kPreview))
            if child.group(3) != '1':
                raise Failure('the preview child is not visible')
            if child.group(5) != 'host':
                raise Failure('the parent is no longer in the foreground once the preview shows: %s' % child.group(5))
            note = check_preview_pixels(work)
            h.say('resize %d %d' % kResized)
            resized = h.line(r'child size=(\d+)x(\d+) after=(\d+)$')
            if (int(resized.group(1)), int(resized.group(2))) != kResized:
                raise Failure('after the parent became %dx%d the preview is %sx%s' %
                              (kResized + (resized.group(1), resized.group(2))))
            h.say('destroy')
            ended = h.line(r'ended status=(\d+) after=(\d+) stderr=(.*)$')
            if ended.group(1) != '0' or int(ended.group(2)) > kEndMs:
                raise Failure('the saver ended with %s, %s ms after its parent went (at most %d)' %
                              (ended.group(1), ended.group(2), kEndMs))
            print('preview %s: a visible %dx%d child of the saver %s ms after the start; it followed the parent to '
                  '%dx%d in %s ms and ended with 0 %s ms after the parent went; %s' %
                  (' '.join(args), size[0], size[1], child.group(4), kResized[0], kResized[1], resized.group(3),
                   ended.group(2), note))
        finally:
            h.stop()
    return case


def check_preview_pixels(work):
    """check_preview_pixels: sheets inside the parent, where Wine draws them."""
    major = wine_major()
    if major < kPreviewPixelsWine:
        return ('the pixels inside the parent are not checked: Wine %d draws no GL child window inside another '
                'process\'s parent (Wine %d and later do)' % (major, kPreviewPixelsWine))
    time.sleep(kRunS)
    parent = run('xdotool', 'search', '--onlyvisible', '--name', '^varnet preview host$').split()[0]
    first, _ = wt.screenshot(parent, work, 'preview1')
    time.sleep(1)
    second, _ = wt.screenshot(parent, work, 'preview2')
    if len(pixels.groups_seen(first, 5)) < 4:
        raise Failure('the preview shows few sheets: %s' % pixels.describe(first))
    changed = sum(1 for a, b in zip(first.getdata(), second.getdata()) if a != b)
    if changed < 100:
        raise Failure('the preview did not change in a second (%d pixels)' % changed)
    return 'inside the parent: %s' % pixels.describe(first)


def changelog_version():
    with open(os.path.join(wt.kTop, 'debian', 'changelog')) as f:
        first = f.readline()
    version = first[first.index('(') + 1:first.index(')')].split(':')[-1]
    return version.rsplit('-', 1)[0] if '-' in version else version


def box_case(args, owned):
    def case(exe, host, work):
        h = Host(host, 'box', exe, args, work)
        try:
            box = h.line(r'box after=(\d+) owner=(\w+) host_enabled=(\d) icon=(\d) caption=(.*) texts=(.*)$')
            want_owner = 'host' if owned else 'none'
            if box.group(2) != want_owner:
                raise Failure('the box\'s owner is %s, not %s' % (box.group(2), want_owner))
            if box.group(3) != ('0' if owned else '1'):
                raise Failure('the owner is %s while the box is open' %
                              ('enabled' if box.group(3) == '1' else 'disabled'))
            if box.group(4) != '1':
                raise Failure('the box has no icon')
            texts = box.group(6).split('|')
            want = 'Version ' + changelog_version()
            if box.group(5) != 'varnet' or 'varnet' not in texts or want not in texts:
                raise Failure('the box is titled %r and says %r: not varnet and %r' % (box.group(5), texts, want))
            window = run('xdotool', 'search', '--sync', '--onlyvisible', '--name', '^varnet$').split()[0]
            focus(window)
            run('xdotool', 'key', 'Return')
            ended = h.line(r'ended status=(\d+) host_enabled=(\d) stderr=(.*)$')
            if ended.group(1) != '0' or ended.group(2) != '1':
                raise Failure('after Return the saver ended with %s and the owner is %s' %
                              (ended.group(1), 'enabled' if ended.group(2) == '1' else 'disabled'))
            print('box %s: shown %s ms after the start, owner %s, says %r; Return ended it with 0' %
                  (' '.join(args) or '(no argument)', box.group(1), box.group(2), texts))
        finally:
            h.stop()
    return case


def case_bad_arguments(exe, host, work):
    args = []
    for bad in kBadArguments:
        args += bad + ['--']
    p = subprocess.run([wt.kWine, host, 'run', windows_path(exe)] + args[:-1], capture_output=True, text=True,
                       timeout=kLimitS * 4, env=dict(os.environ, VARNET_WINE_PRIVATE='1'), cwd=work)
    lines = p.stdout.splitlines()
    pattern = (r'(nothing|saver) ended=(\d) status=(\d+) after=(\d+) windows=(\d+) stderr=(.*)$')
    found = [re.match(pattern, l) for l in lines]
    if p.returncode != 0 or len(lines) != 2 * len(kBadArguments) or not all(found):
        raise Failure('the host ended with %d and reported %r; %s' % (p.returncode, lines, p.stderr))
    problems = []
    slowest = 0
    for i, bad in enumerate(kBadArguments):
        nothing, got = found[2 * i], found[2 * i + 1]
        said = got.group(6).strip()
        extra = int(got.group(4)) - int(nothing.group(4))
        slowest = max(slowest, extra)
        name = ' '.join(bad)
        if got.group(2) != '1' or got.group(3) == '0':
            problems.append('%s: ended=%s status %s' % (name, got.group(2), got.group(3)))
        if extra > kEndMs:
            problems.append('%s: took %s ms, %d ms more than a program that does nothing' % (name, got.group(4), extra))
        if got.group(5) != '0':
            problems.append('%s: showed %s windows' % (name, got.group(5)))
        if not said.startswith('varnet: ') or len(said.splitlines()) != 1:
            problems.append('%s: stderr said %r, not one line starting "varnet: "' % (name, said))
    if problems:
        raise Failure('; '.join(problems))
    print('bad arguments: %d command lines each ended with a non-zero status, showing no window, at most %d ms '
          'later than a program that does nothing, with a line such as %r' %
          (len(kBadArguments), slowest, found[1].group(6).strip()))


def key_act():
    run('xdotool', 'key', 'space')


# Several monitors: these cases run under tests/support/with-monitors.sh with
# the layout of the case (WxH+X+Y, the first the primary), which Wine takes
# as Windows' monitors; /s must show a whole view on each.
kDpi = 192  # Wine's DPI for the HiDPI case, twice Windows' 96


def saver_windows():
    """saver_windows: the place and size of each visible X window titled
    varnet, sorted (the saver's windows: nothing else here has that title)."""
    return sorted(window_boxes())


def window_boxes():
    """window_boxes: each visible X window titled varnet by its place and size."""
    ids = run('xdotool', 'search', '--onlyvisible', '--name', '^varnet$', check=False).split()
    return {window_box(w): w for w in ids}


def await_windows(program, monitors, what):
    """await_windows: the saver's windows lie each over one monitor, one on
    every monitor and none elsewhere, as X sees them (a window over the
    virtual screen that Wine laid over one monitor fails this, as does a
    window that stayed where a monitor went), within kLimitS; the boxes."""
    want = sorted(tuple(m) for m in monitors)
    deadline = time.monotonic() + kLimitS
    while True:
        boxes = saver_windows()
        if boxes == want:
            print('%s: a window over each monitor, as X has them: %s' % (
                what, ', '.join('%dx%d+%d+%d' % (b[2:] + b[:2]) for b in boxes)))
            return boxes
        if program.proc.poll() is not None or time.monotonic() > deadline:
            raise Failure('%s: the windows are %s, not one over each monitor %s' % (
                what, ', '.join('%dx%d+%d+%d' % (b[2:] + b[:2]) for b in boxes),
                ', '.join('%dx%d+%d+%d' % (m[2:] + m[:2]) for m in want)))
        time.sleep(0.2)


def descendants(pid):
    """descendants: the processes below pid, from /proc."""
    found = []
    todo = [pid]
    while todo:
        parent = todo.pop()
        for task in os.listdir('/proc/%d/task' % parent) if os.path.isdir('/proc/%d/task' % parent) else []:
            try:
                with open('/proc/%d/task/%s/children' % (parent, task)) as f:
                    children = [int(c) for c in f.read().split()]
            except OSError:
                continue
            found += children
            todo += children
    return found


def saver_process(program):
    """saver_process: the pid of varnet.scr itself, the process Wine runs it
    in: wine.sh itself where it became Wine (exec), or below it (Wine names
    it after the program)."""
    for pid in [program.proc.pid] + descendants(program.proc.pid):
        try:
            with open('/proc/%d/comm' % pid) as f:
                if f.read().strip() == 'varnet.scr':
                    return pid
        except OSError:
            continue
    raise Failure('no process named varnet.scr below the saver\'s wine.sh (pid %d)' % program.proc.pid)


kSettleS = 0.3  # how long the X server is given for what a stopped saver sent it


def frozen_shot(program, work):
    """frozen_shot: a screenshot of the root with the saver stopped (SIGSTOP)
    and the X server given kSettleS to take in what it sent, so that each
    window shows the frame the saver last swapped there, not one the server
    is still taking in; as the Wayland cases freeze theirs. A saver stopped
    between two windows' swaps shows two frames: await_monitors takes another."""
    pid = saver_process(program)
    os.kill(pid, signal.SIGSTOP)
    try:
        time.sleep(kSettleS)
        return root_shot(work, 'monitors')
    finally:
        os.kill(pid, signal.SIGCONT)


def check_monitors(program, work, monitors, what):
    """check_monitors: a whole view on each monitor, in a screenshot of the
    root taken with the saver stopped (pixels.await_monitors)."""
    lines, problem = pixels.await_monitors(lambda: frozen_shot(program, work), monitors, what, kLimitS)
    for line in lines:
        print(line)
    if problem:
        raise Failure(problem)


def high_dpi_prefix(work):
    """high_dpi_prefix: a Wine prefix of the case's own, its DPI set to
    kDpi as Windows' display settings set it, for every program after."""
    prefix = os.path.join(work, 'prefix')
    os.environ['VARNET_WINE_PREFIX'] = prefix
    run(wt.kWine, 'reg', 'add', r'HKCU\Control Panel\Desktop', '/v', 'LogPixels', '/t', 'REG_DWORD', '/d',
        str(kDpi), '/f')
    got = run(wt.kWine, 'reg', 'query', r'HKCU\Control Panel\Desktop', '/v', 'LogPixels')
    if '0x%x' % kDpi not in got:
        raise Failure('the prefix\'s LogPixels did not become %d: %r' % (kDpi, got))
    g_prefixes.append(prefix)


def monitors_case(layout, change=False, dpi=False):
    """/s over the layout's monitors: a window over each of them, a whole
    view on each. With a change, the last output is turned off and the one
    before given the last one's mode while it runs: it ends with 0, or goes
    on with a window and a whole view on each monitor left, and none where
    the last one was."""
    def case(exe, host, work):
        monitors = pixels.parse_layout(layout)
        if dpi:
            high_dpi_prefix(work)
        # The pointer rests in the middle of the last monitor, from before the
        # start, so that the click that ends the case lands in a window other
        # than the first, with no move. With a change, in the first monitor's:
        # Wine 10 reports a move to the window resized under the pointer at the
        # change, which ends it as a move does.
        mx, my, mw, mh = monitors[0 if change else -1]
        run('xdotool', 'mousemove', '--sync', str(mx + mw // 2), str(my + mh // 2))
        program = saver(exe, ['/s'], work)
        window = program.window()
        what = '/s over %d monitors%s on Wine %d' % (len(monitors), ' at %d DPI' % kDpi if dpi else '',
                                                    wine_major())
        await_windows(program, monitors, what)
        time.sleep(kRunS)
        check_monitors(program, work, monitors, what)
        if change:
            last, before = 'DUMMY%d' % (len(monitors) - 1), 'DUMMY%d' % (len(monitors) - 2)
            x, y, _, _ = monitors[-2]
            w, h = monitors[-1][2:]
            left = monitors[:-2] + [(x, y, w, h)]
            fb = (max(mx + mw for mx, my, mw, mh in left), max(my + mh for mx, my, mw, mh in left))
            mode = 'varnet%dx%d' % (w, h)
            run('xrandr', '--addmode', before, mode)
            run('xrandr', '--output', last, '--off', '--output', before, '--mode', mode, '--fb', '%dx%d' % fb)
            time.sleep(kRunS)
            if program.proc.poll() is not None:
                ends_with_zero(program)
                print('%s turned off and %s made %dx%d: it ended with 0' % (last, before, w, h))
                return
            changed = '%s off and %s at %dx%d' % (last, before, w, h)
            await_windows(program, left, changed)
            check_monitors(program, work, left, changed)
        # A click in the window over the last monitor ends it: input in any of
        # its windows does, not only in the one that took the keyboard (with a
        # change, in the first monitor's). xdotool names no window under the
        # pointer where no window manager set WM_STATE: the pointer is judged
        # by the window's box.
        box = tuple(monitors[0] if change else monitors[-1])
        last = window_boxes().get(box)
        at = dict(l.split('=', 1) for l in run('xdotool', 'getmouselocation', '--shell').split())
        px, py = int(at['X']), int(at['Y'])
        inside = box[0] <= px < box[0] + box[2] and box[1] <= py < box[1] + box[3]
        if last is None or (last == window and not change) or not inside:
            raise Failure('the pointer at %d,%d is not over the window of the saver on the monitor %dx%d+%d+%d '
                          '(%s; the first %s)' % ((px, py) + box[2:] + box[:2] + (last, window)))
        run('xdotool', 'click', '1')
        try:
            ends_with_zero(program)
        except Failure as e:
            raise Failure('after a click in the window over the monitor %dx%d+%d+%d (%s): %s' % (
                box[2:] + box[:2] + (last, e)))
        print('a click in the window over the monitor %dx%d+%d+%d (%s; the first window %s) ended it with 0' % (
            box[2:] + box[:2] + (last, window)))
    case.layout = layout
    return case


g_prefixes = []


kCases = {
    'draws': case_draws,
    'key': ending_case('/S', key_act),
    'key_window_manager': ending_case('/s', key_act, manager=True),
    'click': ending_case('-s', lambda: run('xdotool', 'click', '1')),
    'move': ending_case('/s', move_by(3 * kThreshold, 0)),
    'small_move': case_small_move,
    'grace': case_grace,
    'close': case_close,
    'preview': preview_case(['/p', 'HWND']),
    'preview_colon': preview_case(['/P:HWND']),
    'box': box_case([], False),
    'box_c': box_case(['/c'], True),
    'box_c_handle': box_case(['/c:HWND'], True),
    'box_c_apart': box_case(['-C', 'HWND'], True),
    'bad_arguments': case_bad_arguments,
    'monitors_two': monitors_case('1024x768+0+0,1024x768+1024+0'),
    'monitors_primary_right': monitors_case('1920x1080+1280+0,1280x1024+0+0'),
    'monitors_three': monitors_case('1024x768+0+0,1024x1280+1024+0,1920x1080+2048+0'),
    'monitors_change': monitors_case('1024x768+0+0,1024x768+1024+0,1280x1024+2048+0', change=True),
    'monitors_high_dpi': monitors_case('1024x768+0+0,1024x768+1024+0', dpi=True),
}


def main():
    if len(sys.argv) == 2 and sys.argv[1] == '--list-monitors':
        print(' '.join('%s=%s' % (name, case.layout) for name, case in kCases.items() if hasattr(case, 'layout')))
        return 0
    if len(sys.argv) != 4 or sys.argv[3] not in kCases:
        print('usage: %s VARNET.scr SAVER_HOST.exe CASE (one of %s)' % (sys.argv[0], ', '.join(kCases)),
              file=sys.stderr)
        return 2
    exe, host, name = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    with tempfile.TemporaryDirectory() as work:
        try:
            kCases[name](exe, host, work)
        except (Failure, subprocess.TimeoutExpired) as e:
            print('FAIL: %s: %s' % (name, e), file=sys.stderr)
            return 1
        finally:
            for program in g_programs:
                program.stop()
            for prefix in g_prefixes:
                subprocess.run(['wineserver', '--kill'], env=dict(os.environ, WINEPREFIX=prefix), capture_output=True)
                subprocess.run(['wineserver', '--wait'], env=dict(os.environ, WINEPREFIX=prefix), capture_output=True)
            for helper in wt.g_helpers:
                helper.kill()
                helper.wait()
    print('%s: passed' % name)
    return 0


if __name__ == '__main__':
    sys.exit(main())
