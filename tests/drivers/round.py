#!/usr/bin/python3
"""The real program on other GL drivers than llvmpipe, and under a compositing
window manager: one short round a case, under the X server that
tests/support/with-xvfb.sh starts.
    round.py CASE PROGRAM

Each round starts PROGRAM (build/varnet) with the case's driver environment
and checks, from outside the program:
- a visible window titled "varnet" comes up;
- the GL driver is the one asked for: the renderer string that a GLX context
  of glxinfo's own reports in the same environment, and a mark that only
  that driver leaves in the program's own process (lavapipe's Vulkan driver
  mapped in it for zink; no llvmpipe rasterizer thread for softpipe), so
  that a silent fallback to llvmpipe fails;
- the count reaches its top, 2048, with the outline pass on: the program's
  g_activeCount and g_outline read from its memory (/proc/PID/mem, at the
  addresses nm gives, moved by where the program is mapped);
- a screenshot shows sheets of at least six of the eight pastel groups, by
  the rule of tests/web/pixels.py, so that a black window with the right
  renderer string fails;
- and the end: q gives status 113, or a close through the window manager 0.

The compositor cases run openbox and picom (its xrender backend) first; their
screenshot is of the root window, what the compositor put on the screen, and
one case resizes the window and sees the sheets fill the new size.

A release whose packages lack what a case needs (Mesa without lavapipe's
Vulkan driver, picom without the xrender backend) is told in one line and
the case skipped (status 77); a package merely not installed fails.
"""

import collections
import ctypes
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'web'))
from PIL import Image  # noqa: E402

import pixels  # noqa: E402

SKIP = 77                # ctest's SKIP_RETURN_CODE for this test
WINDOW_LIMIT_S = 20      # the window's appearance, a window manager's start
TOP_LIMIT_S = 20         # the count's climb to the top (512 to 2048 takes about 2 s)
EXIT_LIMIT_S = 10        # the end after q or a close
RESIZE_LIMIT_S = 10      # the window taking its new size, and a frame drawn at it
MAX_ACTIVE = 2048        # the count's top, where the outline pass is drawn
MIN_GROUPS = 6           # pastel groups a screenshot must show, of the eight
MIN_LIT = 0.005          # share of the window that sheets must cover
MAX_LIT = 0.9            # and at most: the background is black
MIN_QUARTER_LIT = 0.002  # share of each quarter of a resized window lit
ZINK_ICD = 'lvp_icd'     # lavapipe's Vulkan driver manifest, under /usr/share/vulkan/icd.d
LAVAPIPE_LIB = 'libvulkan_lvp.so'


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def run(args, env=None, limit=WINDOW_LIMIT_S):
    """run: a command's output; a Failure when it fails or times out."""
    try:
        r = subprocess.run(args, env=env, capture_output=True, text=True, timeout=limit)
    except subprocess.TimeoutExpired:
        raise Failure('%s took more than %d s' % (' '.join(args), limit))
    if r.returncode != 0:
        raise Failure('%s failed with status %d: %s' % (' '.join(args), r.returncode, r.stderr.strip()))
    return r.stdout


def installed(package):
    """installed: whether dpkg has the package installed."""
    r = subprocess.run(['dpkg-query', '-W', '-f', '${db:Status-Status}', package], capture_output=True, text=True)
    return r.returncode == 0 and r.stdout == 'installed'


# --- The X server, through Xlib (ctypes): selections, windows, trees.

class X:
    def __init__(self):
        self.lib = ctypes.CDLL('libX11.so.6')
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XGetSelectionOwner.restype = ctypes.c_ulong
        self.lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        self.lib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.POINTER(ctypes.c_ulong)] * 2 + \
            [ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
        self.lib.XFree.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.d = self.lib.XOpenDisplay(None)
        if not self.d:
            raise Failure('cannot open the display %s' % os.environ.get('DISPLAY'))
        self.root = self.lib.XDefaultRootWindow(self.d)

    def owner(self, selection):
        """owner: the window that owns a selection, 0 if none."""
        self.lib.XSync(self.d, 0)
        return self.lib.XGetSelectionOwner(self.d, self.lib.XInternAtom(self.d, selection.encode(), 0))

    def parent(self, w):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.d, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                                   ctypes.byref(count)):
            return 0
        if children:
            self.lib.XFree(children)
        return parent.value

    def frames_a_window(self, limit_s):
        """frames_a_window: whether a window mapped now is taken into a frame
        by the window manager. Owning the screen is not yet framing windows:
        a window mapped a moment too early stays outside a frame for good, so
        a probe of our own is mapped until one is framed."""
        deadline = time.monotonic() + limit_s
        while time.monotonic() < deadline:
            probe = self.lib.XCreateSimpleWindow(self.d, self.root, 0, 0, 40, 30, 0, 0, 0)
            self.lib.XMapWindow(self.d, probe)
            self.lib.XSync(self.d, 0)
            retry = min(deadline, time.monotonic() + 2)
            framed = False
            while not framed and time.monotonic() < retry:
                self.lib.XSync(self.d, 0)
                framed = self.parent(probe) not in (0, self.root)
                time.sleep(0.02)
            self.lib.XDestroyWindow(self.d, probe)
            self.lib.XSync(self.d, 0)
            if framed:
                return True
        return False

    def press(self, keys):
        """press: the keys (keysym names, modifiers first) pressed in turn
        and released in the reverse order, through XTEST, as a keyboard
        would. Not through xdotool: its key command sets and restores the
        keyboard's group around the keys, a window manager reloads its
        keyboard on each such change and grabs its bindings anew, and a
        binding's key sent while they are ungrabbed goes to the focused
        window, the binding never seeing it."""
        tst = ctypes.CDLL('libXtst.so.6')
        tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.lib.XStringToKeysym.restype = ctypes.c_ulong
        self.lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.lib.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        codes = []
        for name in keys:
            code = self.lib.XKeysymToKeycode(self.d, self.lib.XStringToKeysym(name.encode()))
            if not code:
                raise Failure('the keyboard has no key for %s' % name)
            codes.append(code)
        for code in codes:
            tst.XTestFakeKeyEvent(self.d, code, 1, 0)
        for code in reversed(codes):
            tst.XTestFakeKeyEvent(self.d, code, 0, 0)
        self.lib.XSync(self.d, 0)

    def close(self):
        self.lib.XCloseDisplay(self.d)


# --- Screenshots: xwd's files as RGB images.

def read_xwd(data):
    """read_xwd: an XWD file of a 24-bit TrueColor screen, 24 or 32 bits a
    pixel (xwd writes a window's at 32 and the root's at 24), as an RGB image."""
    h = struct.unpack('>25I', data[:100])
    header_size, version, width, height, byte_order = h[0], h[1], h[4], h[5], h[7]
    bits_per_pixel, bytes_per_line, masks, ncolors = h[11], h[12], h[14:17], h[19]
    if version != 7 or bits_per_pixel not in (24, 32) or masks != (0xff0000, 0xff00, 0xff):
        raise Failure('not the 32-bit XWD file of a 24-bit screen (version %d, %d bits a pixel, masks %s)'
                      % (version, bits_per_pixel, [hex(m) for m in masks]))
    mode = {(24, 0): 'BGR', (24, 1): 'RGB', (32, 0): 'BGRX', (32, 1): 'XRGB'}[(bits_per_pixel, byte_order)]
    start = header_size + 12 * ncolors
    return Image.frombuffer('RGB', (width, height), data[start:start + height * bytes_per_line], 'raw', mode,
                            bytes_per_line, 1)


def screenshot(window=None):
    """screenshot: the window's pixels, or the whole root's (what shows on the
    screen, through a compositor where there is one)."""
    target = ['-id', str(window)] if window else ['-root']
    out = subprocess.run(['xwd', '-silent'] + target, capture_output=True, timeout=WINDOW_LIMIT_S)
    if out.returncode != 0:
        raise Failure('xwd %s failed: %s' % (' '.join(target), out.stderr.decode().strip()))
    return read_xwd(out.stdout)


def check_sheets(image, what):
    """check_sheets: the image shows lit sheets of the pastel groups on black."""
    lit = pixels.lit_fraction(image)
    groups = pixels.groups_seen(image)
    print('%s: %s' % (what, pixels.describe(image)))
    if not MIN_LIT <= lit <= MAX_LIT:
        raise Failure('%s: sheets cover %.1f%%, not %.1f%% to %.0f%%' % (what, 100 * lit, 100 * MIN_LIT, 100 * MAX_LIT))
    if len(groups) < MIN_GROUPS:
        raise Failure('%s: %d of the 8 pastel groups show, fewer than %d' % (what, len(groups), MIN_GROUPS))


# --- The window, through xwininfo and xdotool.

def geometry(window):
    """geometry: the window's inside, where it is on the screen and its size,
    as xwininfo gives it (xdotool's position of a window in a window
    manager's frame is off by the frame's)."""
    out = run(['xwininfo', '-id', str(window)])
    g = {}
    for key, label in (('x', 'Absolute upper-left X'), ('y', 'Absolute upper-left Y'), ('w', 'Width'),
                       ('h', 'Height')):
        m = re.search(r'^\s*%s:\s*(-?\d+)$' % label, out, re.M)
        if not m:
            raise Failure('xwininfo gives no %s for window %d:\n%s' % (label, window, out))
        g[key] = int(m.group(1))
    return g['x'], g['y'], g['w'], g['h']


class Program:
    """The program under test, started with the case's environment."""

    def __init__(self, path, args, env):
        self.path = path
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([path] + args, env=env, stdin=subprocess.DEVNULL, stdout=self.err,
                                     stderr=self.err)
        self.window = None

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors='replace').strip()

    def alive(self):
        return self.proc.poll() is None

    def wait_window(self):
        """wait_window: the one visible window named exactly varnet."""
        deadline = time.monotonic() + WINDOW_LIMIT_S
        while time.monotonic() < deadline and self.alive():
            r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^varnet$'], capture_output=True,
                               text=True)
            ids = r.stdout.split()
            if ids:
                self.window = int(ids[0])
                break
            time.sleep(0.1)
        if not self.window:
            raise Failure('no visible window titled varnet within %d s (%s); stderr: %s'
                          % (WINDOW_LIMIT_S, 'still running' if self.alive() else
                             'ended with %d' % self.proc.returncode, self.stderr()))
        title = run(['xdotool', 'getwindowname', str(self.window)]).strip()
        if title != 'varnet':
            raise Failure('the window is titled %r' % title)
        print('window %d titled %s' % (self.window, title))

    def symbols(self, names):
        """symbols: where each of the program's globals lies in its memory:
        nm's address, moved by where the program's file is mapped (a
        position-independent program lies where the loader put it)."""
        table = {}
        for line in run(['nm', '--defined-only', self.path]).splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[2] in names:
                table[parts[2]] = int(parts[0], 16)
        missing = [n for n in names if n not in table]
        if missing:
            raise Failure('nm finds no %s in %s' % (', '.join(missing), self.path))
        real = os.path.realpath(self.path)
        base = None
        with open('/proc/%d/maps' % self.proc.pid) as f:
            for line in f:
                fields = line.split()
                if len(fields) >= 6 and os.path.realpath(fields[5]) == real and int(fields[2], 16) == 0:
                    base = int(fields[0].split('-')[0], 16)
                    break
        if base is None:
            raise Failure('the program %s is not mapped in process %d' % (real, self.proc.pid))
        return {n: base + a for n, a in table.items()}

    def wait_top(self):
        """wait_top: the count reaches 2048 with the outline pass on."""
        at = self.symbols(['g_activeCount', 'g_outline'])
        start = time.monotonic()
        seen = []
        outline = None
        with open('/proc/%d/mem' % self.proc.pid, 'rb', buffering=0) as mem:
            def read(name):
                mem.seek(at[name])
                return struct.unpack('<i', mem.read(4))[0]
            while time.monotonic() - start < TOP_LIMIT_S and self.alive():
                count, outline = read('g_activeCount'), read('g_outline')
                if not seen or seen[-1] != count:
                    seen.append(count)
                if count == MAX_ACTIVE and outline == 1:
                    print('count %d with the outlines after %.1f s (counts seen: %s)'
                          % (count, time.monotonic() - start, ' '.join(map(str, seen[-12:]))))
                    return
                time.sleep(0.05)
        if not self.alive():
            raise Failure('the program ended with %d before the count reached %d; stderr: %s'
                          % (self.proc.returncode, MAX_ACTIVE, self.stderr()))
        raise Failure('the count did not reach %d with the outlines within %d s: counts seen %s, outline %s'
                      % (MAX_ACTIVE, TOP_LIMIT_S, ' '.join(map(str, seen[-20:])), outline))

    def threads(self):
        """threads: the names of the program's threads."""
        names = []
        for t in os.listdir('/proc/%d/task' % self.proc.pid):
            try:
                with open('/proc/%d/task/%s/comm' % (self.proc.pid, t)) as f:
                    names.append(f.read().strip())
            except OSError:
                pass
        return names

    def mapped(self):
        """mapped: the files mapped in the program's memory."""
        with open('/proc/%d/maps' % self.proc.pid) as f:
            return {line.split()[5] for line in f if len(line.split()) >= 6}

    def end(self, keys, expected):
        """end: keys pressed in the window (q; or Alt_L+F4, the window
        manager's own close) end the program with the expected status."""
        w = str(self.window)
        watch = CloseWatch()
        try:
            run(['xdotool', 'mousemove', '--window', w, '--sync', '50', '50'])
            run(['xdotool', 'windowfocus', '--sync', w])
            x = X()
            try:
                x.press(keys.split('+'))
            finally:
                x.close()
            try:
                status = self.proc.wait(EXIT_LIMIT_S)
            except subprocess.TimeoutExpired:
                raise Failure('the program did not end within %d s of %s\n%s'
                              % (EXIT_LIMIT_S, keys, self.why_not_ended(watch.lines()[1:])))
        finally:
            watch.stop()
        if status != expected:
            raise Failure('%s ended the program with status %d, not %d; stderr: %s'
                          % (keys, status, expected, self.stderr()))
        print('%s: status %d' % (keys, status))

    def why_not_ended(self, wire):
        """why_not_ended: what the wire carried of the close, whether the
        window is still there (the toolkit destroys it before the program
        exits), and where each of the program's threads is."""
        report = ['the wire, recorded by the X server:'] + ['  ' + line for line in wire or ['nothing']]
        window = subprocess.run(['xwininfo', '-id', str(self.window)], capture_output=True, text=True)
        report.append('the window 0x%x is %s' % (self.window, 'still there' if window.returncode == 0 else 'gone'))
        report.append('the program\'s threads:')
        for t in sorted(os.listdir('/proc/%d/task' % self.proc.pid), key=int):
            try:
                with open('/proc/%d/task/%s/stat' % (self.proc.pid, t)) as f:
                    stat = f.read()
                with open('/proc/%d/task/%s/wchan' % (self.proc.pid, t)) as f:
                    wchan = f.read().strip()
            except OSError:
                continue
            name = stat[stat.index('(') + 1:stat.rindex(')')]
            report.append('  %s %s, state %s, waiting in %s' % (t, name, stat[stat.rindex(')') + 2], wchan or '-'))
        if shutil.which('gdb'):
            bt = subprocess.run(['gdb', '-batch', '-p', str(self.proc.pid), '-ex', 'thread apply all bt 12'],
                                capture_output=True, text=True, timeout=60)
            report += [line for line in bt.stdout.splitlines() if line.startswith(('#', 'Thread'))]
        return '\n'.join(report)

    def stop(self):
        if self.alive():
            self.proc.kill()
        self.proc.wait()


class CloseWatch:
    """close_watch.py beside this file, recording what the wire carries of
    a close from now on."""

    def __init__(self):
        self.out = tempfile.TemporaryFile()
        here = os.path.dirname(os.path.abspath(__file__))
        self.proc = subprocess.Popen([sys.executable, os.path.join(here, 'close_watch.py')],
                                     stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.out)
        deadline = time.monotonic() + WINDOW_LIMIT_S
        while not self.lines() and self.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        if self.lines()[:1] != ['ready']:
            self.stop()
            raise Failure('the close watcher did not start: %s' % ' '.join(self.lines()))

    def lines(self):
        self.out.seek(0)
        return self.out.read().decode(errors='replace').splitlines()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


# --- The drivers.

def renderer(env):
    """renderer: the GL renderer string of a GLX context in this environment."""
    out = run(['glxinfo', '-B'], env=env)
    m = re.search(r'^OpenGL renderer string: (.*)$', out, re.M)
    if not m:
        raise Failure('glxinfo -B gives no renderer string:\n' + out)
    return m.group(1)


def zink_env(env, work):
    icds = '/usr/share/vulkan/icd.d'
    if not any(n.startswith(ZINK_ICD) for n in (os.listdir(icds) if os.path.isdir(icds) else [])):
        if installed('mesa-vulkan-drivers'):
            raise Skip("this release's mesa-vulkan-drivers has no lavapipe: no zink round here")
        raise Failure('mesa-vulkan-drivers is not installed (lavapipe, the Vulkan driver zink draws through)')
    # zink's presentation asks for a runtime folder of the user's own.
    runtime = os.path.join(work, 'runtime')
    os.mkdir(runtime, 0o700)
    env.update(MESA_LOADER_DRIVER_OVERRIDE='zink', LIBGL_ALWAYS_SOFTWARE='1', XDG_RUNTIME_DIR=runtime)


def zink_mark(program):
    """lavapipe's Vulkan driver lives in the program's process: llvmpipe's GL
    never loads a Vulkan driver, and zink unloads it where it gives up."""
    if not any(os.path.basename(p).startswith(LAVAPIPE_LIB) for p in program.mapped()):
        raise Failure('lavapipe (%s) is not mapped in the program: it does not draw through zink' % LAVAPIPE_LIB)


def softpipe_env(env, work):
    env.update(GALLIUM_DRIVER='softpipe')


def softpipe_mark(program):
    """llvmpipe rasterizes in threads named llvmpipe-N; softpipe has none."""
    raster = sorted(n for n in program.threads() if n.startswith('llvmpipe'))
    if raster:
        raise Failure('the program has llvmpipe threads (%s): it does not draw through softpipe' % ', '.join(raster))


def llvmpipe_env(env, work):
    pass


# --- The compositor: openbox, then picom on it.

class Desktop:
    def __init__(self, work):
        self.procs = []
        self.work = work

    def start(self, args, what):
        log = open(os.path.join(self.work, what + '.log'), 'w+')
        self.procs.append((what, subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log), log))
        return self.procs[-1][1]

    def log(self, what):
        for name, _, log in self.procs:
            if name == what:
                log.seek(0)
                return log.read().strip()
        return ''

    def up(self):
        for exe in ('openbox', 'picom'):
            if not shutil.which(exe):
                raise Failure('%s is not installed' % exe)
        # The backends picom was built with, from its help: the paragraph of
        # --backend, up to the next option.
        usage = subprocess.run(['picom', '--help'], capture_output=True, text=True).stdout
        backend = re.search(r'^\s*--backend\b.*(?:\n(?!\s*-).*)*', usage, re.M)
        if not backend:
            raise Failure('picom --help names no --backend option:\n' + usage)
        if 'xrender' not in backend.group(0):
            raise Skip("this release's picom has no xrender backend: no compositor round here")
        x = X()
        try:
            wm = self.start(['openbox', '--sm-disable'], 'openbox')
            deadline = time.monotonic() + WINDOW_LIMIT_S
            while not x.owner('WM_S0') and wm.poll() is None and time.monotonic() < deadline:
                time.sleep(0.02)
            if not x.owner('WM_S0') or not x.frames_a_window(max(0, deadline - time.monotonic())):
                raise Failure('openbox does not manage the screen within %d s: %s' % (WINDOW_LIMIT_S, self.log('openbox')))
            # No configuration file: picom's defaults, no shadows or fading.
            cm = self.start(['picom', '--backend', 'xrender', '--config', '/dev/null'], 'picom')
            while not x.owner('_NET_WM_CM_S0') and cm.poll() is None and time.monotonic() < deadline:
                time.sleep(0.02)
            if not x.owner('_NET_WM_CM_S0'):
                raise Failure('picom does not composite the screen within %d s: %s' % (WINDOW_LIMIT_S, self.log('picom')))
            print('openbox manages the screen, picom composites it')
        finally:
            x.close()

    def check_running(self):
        for what, p, _ in self.procs:
            if p.poll() is not None:
                raise Failure('%s ended with %d: %s' % (what, p.returncode, self.log(what)))
        x = X()
        try:
            if not x.owner('_NET_WM_CM_S0'):
                raise Failure('nothing composites the screen any longer')
        finally:
            x.close()

    def down(self):
        for _, p, _ in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def through_compositor(program):
    """The window's part of the root's screenshot: what the compositor shows."""
    x, y, w, h = geometry(program.window)
    root = screenshot()
    return root.crop((max(0, x), max(0, y), min(root.width, x + w), min(root.height, y + h))), (w, h)


def follows_resize(program):
    """A resize through the window manager reaches the program, which draws
    its sheets over the whole new size: each quarter of the window shows
    lit sheets (a viewport left at the old size would leave the top and the
    right of the window black)."""
    before = geometry(program.window)
    size = (before[2] * 2, before[3] * 3 // 2)
    run(['xdotool', 'windowsize', '--sync', str(program.window), str(size[0]), str(size[1])])
    deadline = time.monotonic() + RESIZE_LIMIT_S
    while geometry(program.window)[2:] != size and time.monotonic() < deadline:
        time.sleep(0.05)
    if geometry(program.window)[2:] != size:
        raise Failure('the window is %dx%d after a resize to %dx%d' % (geometry(program.window)[2:] + size))
    # Frames come every 31 ms or so; a second is many of them.
    time.sleep(1)
    image, shown = through_compositor(program)
    if shown != size:
        raise Failure('the window is %dx%d in the screenshot, not %dx%d' % (shown + size))
    check_sheets(image, 'after the resize to %dx%d' % size)
    w, h = image.size
    for name, box in (('top left', (0, 0, w // 2, h // 2)), ('top right', (w // 2, 0, w, h // 2)),
                      ('bottom left', (0, h // 2, w // 2, h)), ('bottom right', (w // 2, h // 2, w, h))):
        lit = pixels.lit_fraction(image.crop(box))
        if lit < MIN_QUARTER_LIT:
            raise Failure('after the resize to %dx%d the %s quarter is %.2f%% lit, not at least %.1f%%: the '
                          'program does not draw at the new size' % (size + (name, 100 * lit, 100 * MIN_QUARTER_LIT)))
    print('resized from %dx%d to %dx%d: every quarter shows sheets' % (before[2:] + size))


Case = collections.namedtuple('Case', 'env renderer mark args desktop resize end status')

kCases = {
    # zink over lavapipe at a size near the screen's (1024 x 768), where the
    # count still climbs to the top in about 2 s on this machine.
    'zink': Case(zink_env, 'zink', zink_mark, ['-geometry', '960x720'], False, False, 'q', 113),
    # softpipe holds the top at the default size only.
    'softpipe': Case(softpipe_env, 'softpipe', softpipe_mark, [], False, False, 'q', 113),
    # Under openbox and picom on llvmpipe: ended by q, or resized and then
    # closed through openbox's own binding for the close, alt+F4.
    'compositor_q': Case(llvmpipe_env, 'llvmpipe', None, [], True, False, 'q', 113),
    'compositor_close': Case(llvmpipe_env, 'llvmpipe', None, [], True, True, 'Alt_L+F4', 0),
}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in kCases:
        print('usage: %s {%s} PROGRAM' % (sys.argv[0], '|'.join(kCases)), file=sys.stderr)
        return 2
    case, program_path = kCases[sys.argv[1]], sys.argv[2]
    if not os.environ.get('DISPLAY'):
        print('FAIL: no DISPLAY: run this under tests/support/with-xvfb.sh', file=sys.stderr)
        return 1
    work = tempfile.mkdtemp(prefix='varnet-drivers-')
    desktop = Desktop(work)
    program = None
    try:
        env = dict(os.environ)
        case.env(env, work)
        name = renderer(env)
        print('renderer: %s' % name)
        if not name.startswith(case.renderer):
            raise Failure('the renderer is %r, not %s' % (name, case.renderer))
        if case.desktop:
            desktop.up()
        program = Program(program_path, case.args, env)
        program.wait_window()
        if case.mark:
            case.mark(program)
        program.wait_top()
        if case.desktop:
            image, _ = through_compositor(program)
            check_sheets(image, 'the root through the compositor')
        else:
            check_sheets(screenshot(program.window), 'the window')
        if case.mark:
            case.mark(program)
        if case.resize:
            follows_resize(program)
        if case.desktop:
            desktop.check_running()
        program.end(case.end, case.status)
    except Skip as s:
        print('SKIP: %s' % s)
        return SKIP
    except Failure as f:
        print('FAIL: %s' % f, file=sys.stderr)
        return 1
    finally:
        if program:
            program.stop()
        desktop.down()
        shutil.rmtree(work, ignore_errors=True)
    print('all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
