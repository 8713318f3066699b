#!/usr/bin/python3
"""varnet-saver's Wayland front in real compositors: sway 1.7 on its headless
backend (wlroots, pixman renderer), a sway nested in another for outputs that
come and go, weston 10 on its headless backend, whose desktop shell has
no layer shell, and KWin on its virtual backend. Each case starts a compositor of its own, as the unprivileged
user 65534 (sway will not run as root) with a runtime folder of its own, runs
the program as that user with WAYLAND_DISPLAY and no DISPLAY, and stops
everything it started, whatever happens. One case a run:
    wayland_test.py VARNET-SAVER CASE
    wayland_test.py --list | --timed

Screenshots: grim (wlr-screencopy) under sway, weston-screenshooter (which
weston offers with --debug) under weston, read by the rule of
tests/web/pixels.py. Input: keys through wtype (a virtual keyboard); the
pointer is a virtual pointer of the test's own (wlr-virtual-pointer, spoken
here over the Wayland socket), since a headless sway has no pointer at all
and its seat's cursor commands reach no client until one exists. Under
KWin, which has neither a virtual keyboard nor wlr-screencopy, keys come
through its fake input (fake_input.py) and screenshots through its D-Bus
interface (kwin_screenshot.py), both run as the user. The
program's sheet count and outline switch are read from its memory, as
tests/saver does.

Where no compositor can be started (not root, so no dropping to uid 65534;
sway, weston or a tool missing), the run prints one line beginning
"skipped, no Wayland compositor: " and ends with 77.
"""

import ctypes
import json
import os
import resource
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

kHere = os.path.dirname(os.path.abspath(__file__))
kTop = os.path.join(kHere, '..', '..')
sys.path.insert(0, os.path.join(kTop, 'tests', 'web'))
sys.path.insert(0, os.path.join(kTop, 'tests', 'saver'))
from PIL import Image  # noqa: E402

import pixels  # noqa: E402
from saver_test import Failure, Memory, changed_share  # noqa: E402
from wire import Wire, WireError  # noqa: E402

kUser = 65534             # nobody: sway refuses to run as root
# Each process started as the user dies with this run, should it be killed
# outright (the end of a run ends the rest).
kAsUser = ['setpriv', '--reuid=%d' % kUser, '--regid=%d' % kUser, '--clear-groups', '--pdeathsig', 'KILL']
kLimitS = 20              # how long a start, a screenshot or an exit may take at most
kStopBoundS = 0.200       # a signal, or the input that ends it, to the end of the process
kGraceS = 1.0             # input this soon after the start does not end it
kDrawS = 1.5              # how long it draws before the first screenshot: past the grace
kSettleS = 0.4            # how long input that must not end it is given to do so
kMinGroups = 6            # groups that must show, of the eight
kMinChanged = 0.01        # share of the pixels that must differ between two screenshots
kMinLit = 0.005           # share of an output lit once a frame shows
kOutput = (1024, 768)     # each headless output
kDriverNotes = ('libEGL warning:', 'MESA: ')  # the GL driver's lines on stderr, not the program's
kBackground = (0x40, 0x50, 0x60)  # the desktop's background under sway: no sheet has a blue this far above red
kRightX = 1024            # where every output but the first lies: right of the first
kMaxMove = 4              # a pointer move of at most this on both axes does not end it
kFar = 50                 # a move made within the grace, far beyond kMaxMove
kVivid = 40               # channel spread above which a pixel is another client's: a sheet's is its tint, 13 at most
kMaxForeign = 0.001       # share of the other client's pixels that may show through the saver
kMinForeign = 0.05        # share that the other client's picture covers before the saver starts
kLoadS = 30               # how long the count may take to settle
kCountMovesS = 10         # how soon the count must leave its start
kTargetMs, kBandMs, kMinCount, kMaxCount, kStartCount = 31, 4, 128, 2048, 512  # src/app/app.h
kIdleS = 1                # swayidle's timeout
kEffectsS = 3             # how long KWin's effects, its screenshot interface among them, may take to load
kFakeInputXml = '/usr/share/plasma-wayland-protocols/fake-input.xml'  # KWin's fake input (fake_input.py)
kSameTries = 5            # frozen screenshots taken until the outputs show one frame
BTN_LEFT, BTN_RIGHT, BTN_MIDDLE = 0x110, 0x111, 0x112  # linux/input-event-codes.h
# The caller's settings for GL and for a sanitized build are meant for the
# program; nothing else of this run's environment reaches the compositor's
# session.
kPassed = ('GALLIUM_', 'LIBGL_', 'MESA_', 'LP_', 'EGL_', '__EGL', 'ASAN_', 'LSAN_', 'UBSAN_', 'TSAN_')


class Skip(Exception):
    pass


class Interrupted(Exception):
    """A signal to this run (ctest's, a user's): the cleanup still runs."""


def interrupted(signum, _frame):
    raise Interrupted('stopped by %s' % signal.Signals(signum).name)


def need(program, package):
    if not shutil.which(program):
        raise Skip('%s is not installed (%s)' % (program, package))


def passed_env():
    return {k: v for k, v in os.environ.items() if k.startswith(kPassed)}


def wait_until(what, test, limit=kLimitS, step=0.05, alive=None):
    """wait_until: polls TEST until it gives something true, which it returns;
    ALIVE, checked between tries, raises where the thing waited on died."""
    deadline = time.monotonic() + limit
    while True:
        got = test()
        if got:
            return got
        if alive:
            alive()
        if time.monotonic() > deadline:
            raise Failure('%s: not within %g s' % (what, limit))
        time.sleep(step)


# The processes. This run is a subreaper: whatever a compositor or swayidle
# starts and leaves becomes its child, so that the end of the run finds and
# ends every process started under it, by pid, and no other.

def make_subreaper():
    PR_SET_CHILD_SUBREAPER = 36
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), 'prctl(PR_SET_CHILD_SUBREAPER)')


def descendants():
    parents = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open('/proc/%s/stat' % entry) as f:
                    parents[int(entry)] = int(f.read().rsplit(')', 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    found, frontier = [], [os.getpid()]
    while frontier:
        pid = frontier.pop()
        children = [p for p, parent in parents.items() if parent == pid]
        found += children
        frontier += children
    return found


def end_all_descendants():
    """end_all_descendants: SIGKILL to every process under this run, then
    each reaped; repeated while some remain (a dying parent hands its
    children over)."""
    for _ in range(50):
        left = descendants()
        if not left:
            return
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid == 0:
                time.sleep(0.01)
    raise Failure('processes remain under the run: %s' % descendants())


def allow_cores():
    """allow_cores: a crash leaves its core (core_pattern permitting) for
    the case to find."""
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


class Process:
    """A process started as the user, its status known to the exact moment
    of its end through a pidfd."""

    def __init__(self, work, name, args, env, stdout=None):
        self.name = name
        self.err = open(os.path.join(work, name + '.err'), 'w+')
        self.out = stdout or open(os.path.join(work, name + '.out'), 'w+')
        self.proc = subprocess.Popen(kAsUser + list(args), stdin=subprocess.DEVNULL, stdout=self.out,
                                     stderr=self.err, env=env, cwd=env.get('HOME'), preexec_fn=allow_cores)
        self.started = time.monotonic()
        self.pidfd = os.pidfd_open(self.proc.pid)

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def lines(self):
        """lines: what the process wrote to stderr, less the GL driver's own
        warnings and the empty lines after them (Mesa 25's EGL on a
        compositor without a render node says it finds no driver for its
        device, and that zink finds no Vulkan device, then draws in
        software)."""
        self.err.flush()
        self.err.seek(0)
        kept = []
        after_note = False
        for line in self.err.read().splitlines():
            if line.startswith(kDriverNotes) or (after_note and not line.strip()):
                after_note = True
                continue
            after_note = False
            kept.append(line)
        return kept

    def stderr(self):
        return 'stderr: %r' % self.lines()

    def alive(self):
        if not self.running():
            raise Failure('%s ended with %d; %s' % (self.name, self.proc.returncode, self.stderr()))

    def wait_end(self, since, limit=kLimitS):
        """wait_end: the time from SINCE to the process's end, and its status."""
        poll = select.poll()
        poll.register(self.pidfd, select.POLLIN)
        if not poll.poll(max(0.0, since + limit - time.monotonic()) * 1000):
            raise Failure('%s still runs %g s on; %s' % (self.name, limit, self.stderr()))
        took = time.monotonic() - since
        return took, self.proc.wait()

    def wait(self, limit=kLimitS):
        return self.wait_end(time.monotonic(), limit)[1]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.pidfd is not None:
            os.close(self.pidfd)
            self.pidfd = None


class Session:
    """A compositor of the test's own: its folder (RUN, the runtime folder;
    HOME, the user's, where its screenshots are written), the processes
    started in it, the environment of its clients."""

    def __init__(self, work, name):
        self.work = work
        self.dir = os.path.join(work, name)
        os.mkdir(self.dir)
        os.chmod(self.dir, 0o755)
        self.run = os.path.join(self.dir, 'run')
        self.home = os.path.join(self.dir, 'home')
        for d in (self.run, self.home):
            os.mkdir(d, 0o700)
            os.chown(d, kUser, kUser)
        self.display = None
        self.processes = []
        self.shots = 0

    def base_env(self):
        return {'PATH': '/usr/local/bin:/usr/bin:/bin', 'HOME': self.home, 'XDG_RUNTIME_DIR': self.run,
                'LANG': 'C.UTF-8'}

    def client_env(self):
        env = self.base_env()
        env['WAYLAND_DISPLAY'] = self.display
        env.update(passed_env())
        return env

    def start(self, name, args, env=None):
        p = Process(self.dir, name, args, env or self.client_env())
        self.processes.append(p)
        return p

    def socket_path(self):
        return os.path.join(self.run, self.display)

    def new_socket(self, before, server):
        def found():
            server.alive()
            names = [n for n in os.listdir(self.run) if n.startswith('wayland-') and not n.endswith('.lock')]
            new = sorted(set(names) - before)
            return new[0] if new else None
        return wait_until('%s\'s Wayland socket' % server.name, found)

    def sockets(self):
        return set(n for n in os.listdir(self.run) if n.startswith('wayland-') and not n.endswith('.lock'))

    def tool(self, *args, check=True):
        """tool: a client of the compositor's, run as the user to its end."""
        p = subprocess.run(kAsUser + list(args), capture_output=True, text=True, timeout=kLimitS,
                           env=self.client_env(), cwd=self.home)
        if check and p.returncode != 0:
            raise Failure('%s failed (%d): %s' % (' '.join(args), p.returncode, p.stderr.strip()))
        return p.stdout

    def key(self, keysym):
        """key: a press and release of KEYSYM through a virtual keyboard; the
        time it was sent (wtype's start)."""
        sent = time.monotonic()
        self.tool('wtype', '-k', keysym)
        return sent

    def stop(self):
        for p in reversed(self.processes):
            p.stop()


class Sway(Session):
    """sway on its headless backend, with as many outputs as asked for, each
    1024x768, laid out left to right. NESTED: this sway runs on the Wayland
    backend inside another (headless) sway, each output a window there, so
    that an output can go away (closing its window): sway 1.7 cannot disable a
    headless output (wlroots 0.15's headless backend refuses the commit), nor
    unplug one. HOST: the other sway, which floats the windows of the outputs
    of the one inside and has no input of its own."""

    def __init__(self, work, outputs=1, nested=False, name='sway', host=False):
        Session.__init__(self, work, name)
        self.nested = nested
        self.parent = None
        config = ['xwayland disable']
        env = {'WLR_RENDERER': 'pixman', 'WLR_LIBINPUT_NO_DEVICES': '1'}
        if nested:
            # The parent floats the outputs' windows, and so leaves their
            # sizes to the outputs' modes; one runtime folder for both, where
            # the child finds the parent's socket.
            self.parent = Sway(work, name=name + '-parent', host=True)
            self.run, self.home = self.parent.run, self.parent.home
            env.update({'WLR_BACKENDS': 'wayland', 'WAYLAND_DISPLAY': self.parent.display, 'WLR_WL_OUTPUTS': '1'})
            prefix, mode = 'WL', 'mode --custom %dx%d' % kOutput
        else:
            env['WLR_BACKENDS'] = 'headless'
            prefix, mode = 'HEADLESS', 'resolution %dx%d' % kOutput
        if host:
            config += ['default_border none', 'for_window [title=".*"] floating enable']
        else:
            # A background of one colour that no frame of the program has
            # (swaybg draws it): sway's own, with no wallpaper, is grey 63 in
            # 1.7 but black from 1.8 on, the program's own background.
            config.append('output * bg #%02x%02x%02x solid_color' % kBackground)
        # Each output that appears gets the next name: the first at the
        # left, every later one right of it.
        for n in range(1, 6):
            config.append('output %s-%d %s position %d 0' % (prefix, n, mode, 0 if n == 1 else kRightX))
        self.config = os.path.join(self.dir, 'config')
        with open(self.config, 'w') as f:
            f.write('\n'.join(config) + '\n')
        env.update(self.base_env())
        before = self.sockets()
        self.server = Process(self.dir, 'sway', ['sway', '-c', self.config], env)
        self.processes.append(self.server)
        self.display = self.new_socket(before, self.server)
        self.ipc = os.path.join(self.run, 'sway-ipc.%d.%d.sock' % (kUser, self.server.pid))
        wait_until('sway\'s IPC socket', lambda: os.path.exists(self.ipc), alive=self.server.alive)
        for _ in range(outputs - 1):
            self.add_output()
        wait_until('%d outputs' % outputs, lambda: len(self.layout()) == outputs, alive=self.server.alive)
        # The bare desktop's one colour, which shows wherever the program's
        # picture does not, once swaybg has drawn it. The outer sway that
        # holds the outputs of another has none set, and a sway inside another
        # draws no swaybg background (seen with 1.7): there its own clear
        # colour is the background, unless it is black, the program's own
        # background, which then tells nothing and is not looked for.
        def bare():
            colours = self.screenshot(name='bare').getcolors(1)
            if colours is None:
                return None
            if colours[0][1] == kBackground or nested or host:
                return colours[0][1]
            return None
        found = wait_until('the background %s on the bare desktop' % (kBackground,), bare, alive=self.server.alive)
        self.background = None if found == (0, 0, 0) else found
        # A desktop's pointer and keyboard (a parent, whose only clients are
        # the outputs of the sway inside, needs none); the pointer at the
        # middle of the first output.
        self.input = None
        if not host:
            self.input = VirtualInput(self.socket_path())
            self.centre_pointer()

    def centre_pointer(self):
        layout = self.layout()
        extent = (max(x + w for x, y, w, h in layout), max(y + h for x, y, w, h in layout))
        x, y, w, h = layout[0]
        self.input.warp(x + w // 2, y + h // 2, extent)

    def msg(self, *args):
        p = subprocess.run(['swaymsg', '-r', '-s', self.ipc] + list(args), capture_output=True, text=True,
                           timeout=kLimitS)
        if p.returncode != 0:
            raise Failure('swaymsg %s failed (%d): %s %s' % (' '.join(args), p.returncode, p.stdout, p.stderr))
        return json.loads(p.stdout)

    def command(self, text):
        replies = self.msg(text)
        bad = [r for r in replies if not r.get('success')]
        if bad:
            raise Failure('sway did not carry out %r: %s' % (text, bad))

    def outputs(self):
        """outputs: the active outputs, name to (x, y, w, h)."""
        return {o['name']: (o['rect']['x'], o['rect']['y'], o['rect']['width'], o['rect']['height'])
                for o in self.msg('-t', 'get_outputs') if o.get('active')}

    def layout(self):
        return sorted(self.outputs().values())

    def add_output(self):
        before = set(self.outputs())
        self.command('create_output')
        return wait_until('the new output', lambda: sorted(set(self.outputs()) - before), alive=self.server.alive)[0]

    def remove_output(self, name):
        """remove_output: the nested sway's output NAME goes away, its window
        in the parent closed."""
        if not self.nested:
            raise Failure('a headless output cannot be removed in sway 1.7')
        self.parent.command('[title="^wlroots - %s$"] kill' % name)
        wait_until('%s gone' % name, lambda: name not in self.outputs(), alive=self.server.alive)

    def windows(self):
        """windows: the tree's windows, as the nodes that have an app_id."""
        found = []

        def walk(node):
            if node.get('app_id') is not None:
                found.append(node)
            for child in node.get('nodes', []) + node.get('floating_nodes', []):
                walk(child)
        walk(self.msg('-t', 'get_tree'))
        return found

    def screenshot(self, output=None, box=None, name=None):
        """screenshot: the layout's pixels (an output's, a box's), as grim
        captures them, as an RGB image."""
        self.shots += 1
        path = os.path.join(self.home, '%s%d.ppm' % (name or 'shot', self.shots))
        args = ['grim', '-t', 'ppm']
        if output:
            args += ['-o', output]
        if box:
            args += ['-g', '%d,%d %dx%d' % box]
        self.tool(*(args + [path]))
        with Image.open(path) as image:
            image = image.convert('RGB')
        os.unlink(path)
        return image

    def stop(self):
        if self.input:
            self.input.stop()
        Session.stop(self)
        if self.parent:
            self.parent.stop()


class Weston(Session):
    """weston 10 on its headless backend with the pixman renderer, one
    1024x768 output, its desktop shell (panel and wallpaper); --debug for its
    screenshooter."""

    def __init__(self, work):
        Session.__init__(self, work, 'weston')
        before = self.sockets()
        self.server = Process(self.dir, 'weston', [
            'weston', '--backend=headless-backend.so', '--width=%d' % kOutput[0], '--height=%d' % kOutput[1],
            '--use-pixman', '--socket=wayland-1', '--no-config', '--debug'], self.base_env())
        self.processes.append(self.server)
        self.display = self.new_socket(before, self.server)
        # The shell's client draws the panel and the wallpaper once it runs.
        wait_until('weston\'s desktop', lambda: pixels.lit_fraction(self.screenshot()) > 0.5, alive=self.server.alive)

    background = None  # its wallpaper has many colours: kept_share looks for it

    def layout(self):
        return [(0, 0) + kOutput]

    def screenshot(self, output=None, box=None, name=None):
        self.shots += 1
        folder = os.path.join(self.home, 'shot%d' % self.shots)
        self.tool('mkdir', folder)
        p = subprocess.run(kAsUser + ['weston-screenshooter'], capture_output=True, text=True, timeout=kLimitS,
                           env=self.client_env(), cwd=folder)
        made = os.listdir(folder)
        if p.returncode != 0 or len(made) != 1:
            raise Failure('weston-screenshooter failed (%d), made %s: %s' % (p.returncode, made, p.stderr.strip()))
        with Image.open(os.path.join(folder, made[0])) as image:
            image = image.convert('RGB')
        shutil.rmtree(folder)
        return image


class KWin(Session):
    """KWin on its virtual backend, one 1024x768 output, on a session bus of
    its own (dbus-daemon, started first: its screenshots come through the
    bus), with no lock screen and no global shortcuts. It runs with its
    permission checks off, as KWin's own tests run it: its screenshot
    interface and its fake input serve only trusted programs otherwise.
    It runs from a copy: Debian's binary carries a file capability
    (cap_sys_resource in 5.27, cap_sys_nice in 6), which exec refuses where
    the bounding set of a container lacks it; the copy has none."""

    def __init__(self, work):
        Session.__init__(self, work, 'kwin')
        self.bus = os.path.join(self.run, 'bus')
        self.busd = self.start('dbus', ['dbus-daemon', '--session', '--address=unix:path=' + self.bus, '--nofork',
                                        '--nopidfile'], self.base_env())
        wait_until('the session bus', lambda: os.path.exists(self.bus), alive=self.busd.alive)
        binary = os.path.join(self.dir, 'kwin_wayland')
        shutil.copy(shutil.which('kwin_wayland'), binary)
        # The user runs the screenshots' and the keys' clients from here: the
        # source's folder may be closed to others.
        for helper in ('kwin_screenshot.py', 'fake_input.py', 'wire.py'):
            shutil.copy(os.path.join(kHere, helper), self.dir)
        env = self.base_env()
        env.update({'DBUS_SESSION_BUS_ADDRESS': 'unix:path=' + self.bus, 'KWIN_WAYLAND_NO_PERMISSION_CHECKS': '1',
                    'KWIN_SCREENSHOT_NO_PERMISSION_CHECKS': '1'})
        before = self.sockets()
        self.server = self.start('kwin', [binary, '--virtual', '--width', str(kOutput[0]), '--height',
                                          str(kOutput[1]), '--no-lockscreen', '--no-global-shortcuts', '--socket',
                                          'wayland-1'], env)
        try:
            self.display = self.new_socket(before, self.server)
        except Failure as e:
            if self.server.running():
                raise
            raise Skip('kwin_wayland --virtual did not start as uid %d: %s' % (kUser, e))
        # Its screenshot interface is there once its compositing runs; a
        # KWin that composites without OpenGL answers on the bus but has
        # none (Plasma 6's, with no render node: status 3), or one that
        # fails every capture (testing's Plasma 6, which answers with an
        # error), and says so for good once its effects had the time to load.
        self.shots_taken = True
        since = []

        def answered():
            made = self.shoot(os.path.join(self.home, 'bare.ppm'))
            if made == 0:
                return 'shots'
            since.append(time.monotonic())
            return time.monotonic() - since[0] >= kEffectsS and 'none'
        self.shots_taken = wait_until('KWin\'s screenshot interface', answered, step=0.1,
                                      alive=self.server.alive) == 'shots'

    background = None  # its bare desktop is black, the program's own background

    def client_env(self):
        env = Session.client_env(self)
        env['DBUS_SESSION_BUS_ADDRESS'] = 'unix:path=' + self.bus
        return env

    def key(self, keysym):
        """key: a press and release of KEYSYM through KWin's fake input
        (fake_input.py, run as the user); the time it was sent (its start)."""
        sent = time.monotonic()
        self.tool(sys.executable, os.path.join(self.dir, 'fake_input.py'), keysym)
        return sent

    def globals(self):
        """globals: what KWin offers a client of its user's, name to version."""
        lines = self.tool(sys.executable, os.path.join(self.dir, 'fake_input.py'), '--globals').split('\n')
        return {n: int(v) for n, v in (line.split() for line in lines if line.strip())}

    def layout(self):
        return [(0, 0) + kOutput]

    def shoot(self, path):
        """shoot: kwin_screenshot.py's status, run as the user on the
        session bus, writing PATH: 0 made, 3 no screenshot interface."""
        p = subprocess.run(kAsUser + [sys.executable, os.path.join(self.dir, 'kwin_screenshot.py'), path],
                           capture_output=True, text=True, timeout=kLimitS, env=self.client_env(), cwd=self.home)
        self.said = p.stderr.strip()
        return p.returncode

    def screenshot(self, output=None, box=None, name=None):
        """screenshot: the workspace, as KWin's screenshot interface gives it."""
        self.shots += 1
        path = os.path.join(self.home, '%s%d.ppm' % (name or 'shot', self.shots))
        made = self.shoot(path)
        if made != 0:
            raise Failure('kwin_screenshot.py failed (%d): %s' % (made, self.said))
        with Image.open(path) as image:
            image = image.convert('RGB')
        os.unlink(path)
        if box:
            image = image.crop((box[0], box[1], box[0] + box[2], box[1] + box[3]))
        return image


class VirtualInput(Wire):
    """A pointer and a keyboard of the test's own, as a desktop has them: a
    client on the wire that makes a zwlr_virtual_pointer_v1 on
    the default seat and a zwp_virtual_keyboard_v1 on wl_seat. A headless
    sway has no input device at all; with no pointer its seat's cursor
    commands reach no client, and with no keyboard a client learns of one
    only when wtype's own appears, with the key already on its way (the key
    is lost). Each motion or button is followed by a frame and a round trip,
    so the compositor has handled it when the call returns."""

    # A keymap of one key: the keyboard is there for the seat's keyboard
    # capability; the keys themselves come from wtype.
    kKeymap = (b'xkb_keymap {\n'
               b'xkb_keycodes "k" { minimum = 8; maximum = 255; <K1> = 9; };\n'
               b'xkb_types "t" { include "complete" };\n'
               b'xkb_compatibility "c" { include "complete" };\n'
               b'xkb_symbols "s" { key <K1> { [ Escape ] }; };\n'
               b'};\n\0')

    def __init__(self, path):
        Wire.__init__(self, path)
        pointers = self.bind('zwlr_virtual_pointer_manager_v1', 1)
        keyboards = self.bind('zwp_virtual_keyboard_manager_v1', 1)
        seat = self.bind('wl_seat', 1)
        self.pointer = self.new_id()
        self.send(pointers, 0, self.uint(0), self.uint(self.pointer))  # create_virtual_pointer, the default seat
        self.keyboard = self.new_id()
        self.send(keyboards, 0, self.uint(seat), self.uint(self.keyboard))  # create_virtual_keyboard
        keymap = os.memfd_create('keymap')
        os.write(keymap, self.kKeymap)
        self.send(self.keyboard, 0, self.uint(1), self.uint(len(self.kKeymap)), fds=[keymap])  # keymap, xkb v1
        os.close(keymap)
        self.roundtrip()

    def now(self):
        return self.uint(int(time.monotonic() * 1000))

    def frame(self):
        self.send(self.pointer, 4)
        self.roundtrip()

    def warp(self, x, y, extent):
        """warp: to X, Y of the layout, whose size is EXTENT."""
        self.send(self.pointer, 1, self.now(), self.uint(x), self.uint(y), self.uint(extent[0]), self.uint(extent[1]))
        self.frame()

    def move(self, dx, dy):
        """move: by DX, DY; the time it was sent."""
        sent = time.monotonic()
        self.send(self.pointer, 0, self.now(), self.fixed(dx), self.fixed(dy))
        self.frame()
        return sent

    def click(self, button):
        """click: a press and release; the time the press was sent."""
        sent = time.monotonic()
        self.send(self.pointer, 2, self.now(), self.uint(button), self.uint(1))
        self.frame()
        self.send(self.pointer, 2, self.now(), self.uint(button), self.uint(0))
        self.frame()
        return sent


# The program.

def running_program(pid):
    """running_program: the process PID runs the program (setpriv, which
    starts it, has made way for it)."""
    try:
        return os.readlink('/proc/%d/exe' % pid) == g_saver
    except OSError:
        return False


def start_saver(session, args=(), name='saver', first_frame=None):
    """start_saver: varnet-saver as the user, in the compositor's session
    with no DISPLAY, stdin /dev/null, its cores (if any) in the user's home.
    With -root (unless FIRST_FRAME is False), the time its first frame
    showed is its SHOWN: its grace runs from there."""
    saver = session.start(name, [g_saver] + list(args))
    g_cleanup.append(saver)
    saver.shown = None
    # setpriv execs the program: the pid is the program's once it has.
    wait_until('the program\'s start', lambda: running_program(saver.pid), step=0.002, alive=saver.alive)
    if first_frame or (first_frame is None and '-root' in args):
        saver.shown = wait_until('the program\'s first frame', lambda: shows_program(
            session.screenshot(name='first')) and time.monotonic(), step=0.01, alive=saver.alive)
    return saver


def covered(image):
    """covered: the program's surface shows: most of the picture is its
    black background (the desktop's is kBackground)."""
    dark = sum(n for n, c in image.getcolors(image.width * image.height) if max(c) < pixels.kLitLevel)
    return dark >= 0.5 * image.width * image.height


def shows_program(image):
    """shows_program: the program's black covers the output, and nothing
    of another client's vivid picture shows."""
    return covered(image) and vivid_share(image) <= kMaxForeign


def check_sheets(image, what):
    groups, lit = pixels.groups_seen(image), pixels.lit_fraction(image)
    if len(groups) < kMinGroups or not kMinLit <= lit <= 0.9:
        raise Failure('%s: %d colour groups show (at least %d wanted), sheets cover %.1f%%: %s'
                      % (what, len(groups), kMinGroups, 100 * lit, pixels.describe(image)))


def check_monitors(image, monitors, what, same=True):
    lines, problem = pixels.check_monitors(image, monitors, what, same)
    if problem:
        raise Failure(problem)
    return lines


def await_whole(session, what):
    """await_whole: a whole view on each of the session's outputs, in its
    screenshots taken again until one shows it, for at most kLimitS (a frame
    may show too few groups, or lie off centre while the count is low on a
    loaded machine; a stretched or misplaced view never passes); the lines
    said, and the screenshot that passed."""
    shots = []

    def shoot():
        shots.append(session.screenshot())
        return shots[-1]
    lines, problem = pixels.await_monitors(shoot, session.layout(), what, kLimitS)
    if problem:
        raise Failure(problem)
    return lines, shots[-1]


def check_draws(session, saver, what, output=None, box=None):
    """check_draws: two screenshots half a second apart show the sheets and
    differ: the program draws, and goes on drawing. On a loaded machine the
    first frames may be slow to come and the count low (the sanitized
    build's), so pairs are taken until one passes or kLimitS is over; the
    last pair's fault is the case's."""
    since = saver.shown or saver.started
    wait_until('%s: %.1f s after the first frame' % (what, kDrawS), lambda: time.monotonic() >= since + kDrawS,
               step=0.02)
    deadline = time.monotonic() + kLimitS
    while True:
        saver.alive()
        first = session.screenshot(output, box)
        time.sleep(0.5)
        second = session.screenshot(output, box)
        try:
            check_sheets(first, what)
            check_sheets(second, what)
            check_covers(session, second, what)
            share = changed_share(first, second)
            if share < kMinChanged:
                raise Failure('%s: the picture did not move: %.2f%% of the pixels changed in half a second'
                              % (what, 100 * share))
            break
        except Failure:
            if time.monotonic() >= deadline:
                raise
    print('%s: %s; %.0f%% of the pixels changed in half a second' % (what, pixels.describe(second), 100 * share))
    return second


def check_covers(session, image, what):
    """check_covers: the desktop's background does not show along an edge
    of IMAGE, the program's picture: a surface smaller than its output (or
    a picture smaller than its window) leaves the background around it.
    (A sheet may have the background's grey, one colour over the whole
    sheet, but not along a whole edge.)"""
    if session.background is None:
        return
    px = image.load()
    w, h = image.size
    edges = {'top': [(x, 0) for x in range(w)], 'bottom': [(x, h - 1) for x in range(w)],
             'left': [(0, y) for y in range(h)], 'right': [(w - 1, y) for y in range(h)]}
    for edge, places in edges.items():
        bare = sum(1 for p in places if px[p] == session.background)
        if bare > len(places) // 2:
            raise Failure('%s: the desktop\'s background %s shows on %d of the %d pixels of its %s edge: the '
                          'picture does not cover it' % (what, session.background, bare, len(places), edge))


def stopped(pid):
    with open('/proc/%d/stat' % pid) as f:
        return f.read().rsplit(')', 1)[1].split()[0] == 'T'


class Frozen:
    """The program stopped (SIGSTOP) for a while: the compositor keeps
    showing its last frame."""

    def __init__(self, saver):
        self.saver = saver

    def __enter__(self):
        self.saver.proc.send_signal(signal.SIGSTOP)
        wait_until('the program stopped', lambda: stopped(self.saver.pid), step=0.005)
        time.sleep(0.1)  # the compositor shows what was committed last
        return self

    def __exit__(self, *exc):
        self.saver.proc.send_signal(signal.SIGCONT)


def check_outputs(session, saver, what):
    """check_outputs: each output shows a whole view, and outputs of one
    size the same picture. The program is stopped for each screenshot, so
    the outputs' pictures are frames it committed, and taken again (at most
    kSameTries times) where it was stopped between two outputs' commits of
    a frame."""
    monitors = session.layout()
    for attempt in range(kSameTries):
        saver.alive()
        with Frozen(saver):
            image = session.screenshot(name='outputs')
        lines, problem = pixels.check_monitors(image, monitors, what, same=True)
        if not problem:
            check_covers(session, image, what)
            for line in lines:
                print(line)
            print('%s: one frame on all outputs at screenshot %d' % (what, attempt + 1))
            return image
        check_monitors(image, monitors, what, same=False)  # a fault other than the sameness fails at once
        check_covers(session, image, what)
        time.sleep(0.3)
    raise Failure(problem)


def expect_end(saver, since, what, status=0, bound=kStopBoundS):
    """expect_end: the program ends with STATUS, nothing on stderr, within
    BOUND of SINCE (where a bound is given)."""
    try:
        took, got = saver.wait_end(since)
    except Failure as e:
        raise Failure('%s: %s' % (what, e))
    if got != status or saver.lines():
        raise Failure('%s: it ended with %d (%d wanted); %s' % (what, got, status, saver.stderr()))
    if bound is not None and took > bound:
        raise Failure('%s: from its sending to the exit took %.0f ms; the bound is %.0f ms'
                      % (what, 1000 * took, 1000 * bound))
    return took


def expect_running(saver, what, settle=kSettleS):
    time.sleep(settle)
    if not saver.running():
        raise Failure('%s ended it (status %d; %s): it must not' % (what, saver.proc.returncode, saver.stderr()))


def cores(session):
    return [n for n in os.listdir(session.home) if n.startswith('core')]


def vivid_share(image):
    """vivid_share: the share of pixels whose channels spread wider than any
    sheet's: the colours of another client's picture."""
    vivid = sum(n for n, c in image.getcolors(image.width * image.height) if max(c) - min(c) > kVivid)
    return vivid / float(image.width * image.height)


def kept_share(before, after):
    """kept_share: the share of the lit pixels of BEFORE (another client's
    picture, the desktop) that show unchanged in AFTER, or vivid ones."""
    pb, pa = before.load(), after.load()
    w, h = before.size
    kept = 0
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            a = pa[x, y]
            if max(a) - min(a) > kVivid or (max(a) >= pixels.kLitLevel and a == pb[x, y]):
                kept += 1
    return kept / float(((w + 1) // 2) * ((h + 1) // 2))


def cursor_moves(sway, pointer, sign=1):
    """cursor_moves: the share of the pixels that a pointer move by
    kMaxMove (to the right; the left with SIGN -1), and back, changes:
    where a cursor shows, its picture moves with it."""
    first = sway.screenshot(name='cursor')
    pointer.move(sign * kMaxMove, 0)
    second = sway.screenshot(name='cursor')
    pointer.move(-sign * kMaxMove, 0)
    return changed_share(first, second)


# The cases.

def case_root(work):
    """-root over a fullscreen client (weston-simple-egl's triangle, in
    vivid colours) covers it: the output shows the sheets and none of the
    triangle, and the keyboard is the program's (the client, which quits on
    Escape, does not see the Escape that ends the program)."""
    sway = Sway(work)
    g_cleanup.append(sway)
    # The client quits on Escape: the first one shows it, the second stays
    # under the program.
    for n in range(2):
        client = sway.start('simple-egl%d' % n, ['weston-simple-egl', '-f'])
        g_cleanup.append(client)
        wait_until('the fullscreen client', lambda: any(w.get('fullscreen_mode') == 1 for w in sway.windows()),
                   alive=client.alive)
        if n == 0:
            time.sleep(0.5)
            sway.key('Escape')
            if client.wait() != 0:
                raise Failure('weston-simple-egl ended with %d at Escape; %s' % (client.proc.returncode,
                                                                                 client.stderr()))
    before = wait_until('the client\'s triangle', lambda: (lambda i: i if vivid_share(i) > kMinForeign else None)(
        sway.screenshot(name='before')), alive=client.alive)
    print('the fullscreen client: %.0f%% of the output in its vivid colours' % (100 * vivid_share(before)))
    saver = start_saver(sway, ['-root'])
    check_draws(sway, saver, '-root over a fullscreen client')
    image = await_whole(sway, '-root over a fullscreen client')[1]
    kept = kept_share(before, image)
    if kept > kMaxForeign:
        raise Failure('-root over a fullscreen client: %.2f%% of the output still shows the client\'s picture'
                      % (100 * kept))
    sent = sway.key('Escape')
    took = expect_end(saver, sent, 'Escape', bound=None)  # the bound is sway_key's, run alone
    if not client.running():
        raise Failure('the fullscreen client got the Escape (it quit): the program did not take the keyboard')
    print('-root: %.2f%% of the client\'s picture left; Escape ended it with 0 in %.0f ms, the client still runs'
          % (100 * kept, 1000 * took))


def case_two_outputs(work):
    """-root over two equal outputs: a whole view on each, the same picture;
    no cursor over it. The cursor, there over the bare desktop (a pointer
    move changes the screen's pixels), is gone once the program covers the
    output: with the program stopped, a move that it lets pass changes
    nothing on the screen."""
    sway = Sway(work, outputs=2)
    g_cleanup.append(sway)
    bare = cursor_moves(sway, sway.input)
    saver = start_saver(sway, ['-root'])
    check_draws(sway, saver, '-root over two outputs')
    check_outputs(sway, saver, '-root over %s' % ', '.join('%dx%d+%d+%d' % (w, h, x, y)
                                                          for x, y, w, h in sway.layout()))
    # The pointer, at rest since the start, moves within kMaxMove of its
    # rest, and back. Where the cursor does not show in grim's screenshots
    # at all (sway 1.10 leaves it out), its absence cannot be looked for.
    if bare == 0:
        expect_end(saver, *end_by(saver, signal.SIGTERM), bound=None)
        print('no cursor: not looked for: this sway shows no cursor in its screenshots')
        return
    with Frozen(saver):
        over = cursor_moves(sway, sway.input)
    if over:
        raise Failure('-root: a pointer move over it changed %.3f%% of the pixels while the program was stopped: '
                      'a cursor shows' % (100 * over))
    expect_end(saver, *end_by(saver, signal.SIGTERM), bound=None)
    print('no cursor: a pointer move changed %.2f%% of the bare desktop\'s pixels, none over the program'
          % (100 * bare))


def end_by(saver, signum):
    saver.proc.send_signal(signum)
    return time.monotonic(), signal.Signals(signum).name


# What ends the program after the grace, and what does not: each round a
# new program, steps taken one after the other; every step but the last
# leaves it running, the last ends it within the bound. Moves are from
# where the pointer rested at the grace's end, the centre of the output.
kInputRounds = {
    'key': [[('key', 'a')], [('key', 'Shift_L')], [('key', 'Escape')]],
    'click': [[('click', BTN_LEFT)], [('click', BTN_RIGHT)], [('click', BTN_MIDDLE)]],
    'move': [[('move', kMaxMove + 1, 0)], [('move', 0, -(kMaxMove + 1))],
             # Far on one axis only: each axis counts alone.
             [('move', 0, kFar)],
             # Small moves that add up: the distance is from the rest, not from the last place.
             [('move', 3, 0), ('move', 2, 0)],
             [('move', kMaxMove, kMaxMove), ('move', 0, 1)]],
    # Within kMaxMove of the rest on both axes, back and forth, to each
    # corner (4, 4), whose straight distance is 5.7; then one pixel beyond.
    'small_move': [[('move', kMaxMove, 0), ('move', -2 * kMaxMove, 0), ('move', kMaxMove, kMaxMove),
                    ('move', 0, -2 * kMaxMove), ('move', kMaxMove, 2 * kMaxMove), ('move', -2 * kMaxMove, 0),
                    ('move', 0, -2 * kMaxMove), ('move', 2 * kMaxMove, 0), ('move', -kMaxMove, kMaxMove),
                    ('move', -(kMaxMove + 1), 0)]],
}


def take(sway, pointer, step):
    kind = step[0]
    if kind == 'key':
        return sway.key(step[1])
    if kind == 'click':
        return pointer.click(step[1])
    return pointer.move(step[1], step[2])


def said(step):
    return {'key': lambda: 'the key %s' % step[1], 'click': lambda: 'button 0x%x' % step[1],
            'move': lambda: 'a move by %+d, %+d' % (step[1], step[2])}[step[0]]()


def input_case(rounds):
    def case(work):
        sway = Sway(work)
        g_cleanup.append(sway)
        pointer = sway.input
        times = []
        for steps in rounds:
            sway.centre_pointer()
            saver = start_saver(sway, ['-root'])
            if any(step[0] != 'key' for step in steps):
                # A move within the grace, and back to the rest: it must not
                # end it, and it gives the new surface the pointer's focus
                # (from sway 1.8 on a layer surface gets it only at the
                # pointer's first motion, and a click before one reaches no
                # client).
                late = [pointer.move(kFar, 0), pointer.move(-kFar, 0)][-1] - saver.shown
                if late >= kGraceS:
                    raise Failure('the move within the grace came %.0f ms after the first frame: past the grace'
                                  % (1000 * late))
            check_draws(sway, saver, '-root')
            at = [0, 0]
            for n, step in enumerate(steps):
                if step[0] == 'move':
                    at = [at[0] + step[1], at[1] + step[2]]
                    place = ' (to %+d, %+d from the rest)' % tuple(at)
                else:
                    place = ''
                if n < len(steps) - 1:
                    take(sway, pointer, step)
                    expect_running(saver, said(step) + place)
                else:
                    what = ', then '.join(said(s) for s in steps) + place
                    took = expect_end(saver, take(sway, pointer, step), what)
                    times.append('%s: %.0f ms' % (what, 1000 * took))
        print('ended with 0: %s' % '; '.join(times))
    return case


def case_grace(work):
    """Input within the grace does not end it: a key, a click and a far
    move once the first frame shows (its surface, and so its keyboard, is
    there from then on), and again near the grace's end. Just after the
    grace a small move from where the pointer then rested leaves it running,
    and a key ends it."""
    sway = Sway(work)
    g_cleanup.append(sway)
    pointer = sway.input
    saver = start_saver(sway, ['-root'])
    shown = saver.shown - saver.started
    sent = []
    for key, button, move in (('a', BTN_LEFT, (kFar, kFar)), ('b', BTN_RIGHT, (-kFar, kFar))):
        sent += [('the key %s' % key, sway.key(key)), ('button 0x%x' % button, pointer.click(button)),
                 ('a move by %+d, %+d' % move, pointer.move(*move))]
        wait_until('late in the grace', lambda: time.monotonic() >= saver.shown + kGraceS - 0.2, step=0.01)
    late = [(what, t - saver.shown) for what, t in sent if t - saver.shown >= kGraceS - 0.05]
    if late:
        raise Failure('%s came %s after the first frame: past the grace, which cannot be tried'
                      % (', '.join(w for w, _ in late), ', '.join('%.0f ms' % (1000 * t) for _, t in late)))
    wait_until('the grace\'s end', lambda: time.monotonic() >= saver.shown + kGraceS + 0.1, step=0.01)
    if not saver.running():
        raise Failure('input within the grace ended it (status %d; %s)' % (saver.proc.returncode, saver.stderr()))
    pointer.move(-kMaxMove, kMaxMove)
    # The key follows soon: under a grace much longer than a second it would pass unheeded.
    expect_running(saver, 'a move by %d, %d after the grace, from where the pointer rested then'
                   % (-kMaxMove, kMaxMove), settle=0.2)
    sent_key = sway.key('a')
    took = expect_end(saver, sent_key, 'a key %.0f ms after the first frame' % (1000 * (sent_key - saver.shown)))
    print('the first frame %.0f ms after the start; %s within the grace (%s after the first frame) left it '
          'running; after it a move by %d, %d too; a key %.0f ms after the first frame ended it with 0 in %.0f ms'
          % (1000 * shown, ', '.join(w for w, _ in sent), ', '.join('%.0f ms' % (1000 * (t - saver.shown))
                                                                  for _, t in sent),
             -kMaxMove, kMaxMove, 1000 * (sent_key - saver.shown), 1000 * took))


def signal_case(signum, rounds):
    """SIGTERM or SIGINT ends it with 0 within the bound, each round a new
    program; the first round's signal comes while it starts, the others'
    while it draws."""
    def case(work):
        sway = Sway(work)
        g_cleanup.append(sway)
        times = []
        for n in range(rounds):
            saver = start_saver(sway, ['-root'], first_frame=n > 0)
            time.sleep(0.05 if n == 0 else kDrawS + 0.37 * n)
            saver.alive()
            times.append(expect_end(saver, *end_by(saver, signum)))
        print('%s: ended with 0 in %s' % (signal.Signals(signum).name,
                                          ', '.join('%.0f ms' % (1000 * t) for t in times)))
    return case


def case_compositor_lost(work):
    """The compositor killed under it: it ends with 1 and one line, no core."""
    sway = Sway(work)
    g_cleanup.append(sway)
    saver = start_saver(sway, ['-root'])
    check_draws(sway, saver, '-root')
    sway.server.proc.kill()
    status = saver.wait(5)
    lines = saver.lines()
    if status != 1 or len(lines) != 1 or not lines[0].startswith('varnet-saver: ') or cores(sway):
        raise Failure('the compositor killed, it ended with %d (1 wanted), stderr %r (one line wanted)%s'
                      % (status, lines, ', cores %s' % cores(sway) if cores(sway) else ''))
    print('the compositor killed: status 1, %s' % lines[0])


def case_outputs_change(work):
    """Outputs come and go while -root runs (a nested sway): a new one gets
    its view, the same picture as the first's; one that goes away loses it
    and the program goes on; one more that comes gets its view."""
    sway = Sway(work, nested=True)
    g_cleanup.append(sway)
    saver = start_saver(sway, ['-root'])
    check_draws(sway, saver, '-root over one output')
    steps = []
    second = sway.add_output()
    time.sleep(kDrawS)
    check_outputs(sway, saver, '-root with %s come' % second)
    steps.append('%s came' % second)
    sway.remove_output(second)
    time.sleep(kDrawS)
    check_draws(sway, saver, '-root with %s gone' % second)
    check_outputs(sway, saver, '-root with %s gone' % second)
    steps.append('%s went' % second)
    third = sway.add_output()
    time.sleep(kDrawS)
    check_outputs(sway, saver, '-root with %s come' % third)
    steps.append('%s came' % third)
    expect_end(saver, *end_by(saver, signal.SIGTERM), bound=None)
    print('outputs: %s; it followed, and SIGTERM ended it with 0' % ', '.join(steps))


def case_idle(work):
    """The idle round: swayidle -w timeout 1 'varnet-saver -root' (the
    program's status written by the shell swayidle runs it in); after a
    second without input it starts and draws, a key ends it with 0, and
    swayidle, still there, starts it again after the next idle second."""
    need('swayidle', 'swayidle')
    sway = Sway(work)
    g_cleanup.append(sway)
    status = os.path.join(sway.home, 'status')
    command = '%s -root; echo $? >%s' % (shlex.quote(g_saver), shlex.quote(status))
    idle = sway.start('swayidle', ['swayidle', '-w', 'timeout', str(kIdleS), command])
    g_cleanup.append(idle)
    rounds = []
    since = idle.started
    for n in range(2):
        shown = wait_until('the program\'s first frame %d s after the last input' % kIdleS,
                           lambda: covered(sway.screenshot(name='idle')) and time.monotonic(), step=0.01,
                           alive=idle.alive)
        late = shown - since - kIdleS
        savers = [p for p in descendants() if running_program(p)]
        if len(savers) != 1:
            raise Failure('round %d: %d programs run, not one' % (n + 1, len(savers)))
        # Past its grace, it draws.
        wait_until('%.1f s of drawing' % kDrawS, lambda: time.monotonic() >= shown + kDrawS, step=0.02)
        image = sway.screenshot()
        time.sleep(0.5)
        moved = changed_share(image, sway.screenshot())
        check_sheets(image, 'started by swayidle')
        if moved < kMinChanged:
            raise Failure('started by swayidle: the picture did not move (%.2f%% changed)' % (100 * moved))
        sent = sway.key('a')
        wait_until('the program\'s status', lambda: os.path.exists(status) and open(status).read().endswith('\n'),
                   step=0.005)
        took = time.monotonic() - sent
        got = open(status).read().strip()
        os.unlink(status)
        if got != '0':
            raise Failure('round %d: a key ended it with %s, not 0' % (n + 1, got))
        if took > kStopBoundS:
            raise Failure('round %d: from the key to the status took %.0f ms; the bound is %.0f ms'
                          % (n + 1, 1000 * took, 1000 * kStopBoundS))
        idle.alive()
        # Its surface goes with it: sway's grey shows again.
        wait_until('the desktop again', lambda: not covered(sway.screenshot(name='gone')), step=0.01)
        rounds.append('the first frame %.0f ms after the timeout, a key ended it with 0 in %.0f ms'
                      % (1000 * late, 1000 * took))
        since = sent
    print('idle: %s; swayidle still runs' % '; then '.join(rounds))


def own_window_case(floating):
    """Without arguments: a window of its own, titled varnet, app_id
    varnet-saver. Tiled, it takes the size sway gives (past the 640x480 it
    starts with), fills it, and follows a resize; floating from the start
    (sway then leaves the size to it), 640x480, and resized larger, fills
    that. sway's kill (the toplevel's close) ends it with 0."""
    def case(work):
        sway = Sway(work)
        g_cleanup.append(sway)
        if floating:
            sway.command('for_window [app_id="varnet-saver"] floating enable')
        saver = start_saver(sway)
        window = wait_until('a window with app_id varnet-saver',
                            lambda: [w for w in sway.windows() if w['app_id'] == 'varnet-saver'], alive=saver.alive)
        if len(window) != 1 or window[0]['name'] != 'varnet':
            raise Failure('the windows of app_id varnet-saver: %s' % [(w['name'], w['rect']) for w in window])
        sizes = [check_window(sway, saver, 'its own window, %s' % ('floating' if floating else 'tiled'), (640, 480))]
        if floating and sizes[0] != (640, 480):
            raise Failure('floating, its own window is %dx%d, not 640x480' % sizes[0])
        if not floating and sizes[0] == (640, 480):
            raise Failure('tiled, its own window kept 640x480; sway gave it the output')
        want = (900, 700) if floating else (800, 600)
        sway.command('[app_id="varnet-saver"] floating enable, resize set %d %d' % want)
        sizes.append(check_window(sway, saver, 'its own window, floating, resized to %dx%d' % want, sizes[0]))
        if sizes[1] != want:
            raise Failure('resized to %dx%d, its own window is %dx%d' % (want + sizes[1]))
        sent = time.monotonic()
        sway.command('[app_id="varnet-saver"] kill')
        took = expect_end(saver, sent, 'closed by sway', bound=2)
        print('its own window: %s; closed by sway, it ended with 0 in %.0f ms'
              % (', then '.join('%dx%d' % s for s in sizes), 1000 * took))
    return case


def check_window(sway, saver, what, earlier):
    """check_window: the picture fills the window's content, the size sway
    gave it (the tree's window_rect): a whole view, and sheets beyond the
    EARLIER width and height where it grew (a picture of the old size
    leaves those black); around a floating window nothing of the program's
    (its black or its sheets) shows, as it would for a picture larger
    than the window. (sway 1.7's tree keeps the window's first geometry,
    640x480, whatever the program draws since: it tells nothing.) Returns
    the size."""
    time.sleep(0.5)
    saver.alive()
    w = [w for w in sway.windows() if w['app_id'] == 'varnet-saver'][0]
    box = (w['rect']['x'] + w['window_rect']['x'], w['rect']['y'] + w['window_rect']['y'],
           w['window_rect']['width'], w['window_rect']['height'])
    image = check_draws(sway, saver, '%s (%dx%d+%d+%d)' % ((what,) + box[2:] + box[:2]), box=box)
    for line in check_monitors(image, [(0, 0) + box[2:]], what, same=False):
        print(line)
    width, height = box[2:]
    for part, name in (((earlier[0], 0, width, height), 'right of the first %d columns' % earlier[0]),
                       ((0, earlier[1], width, height), 'below the first %d rows' % earlier[1])):
        if part[0] < part[2] and part[1] < part[3]:
            lit = pixels.lit_fraction(image.crop(part))
            if lit < 0.01:
                raise Failure('%s: %.2f%% lit %s: the picture did not grow with the window' % (what, 100 * lit, name))
    outer = w['rect']
    if w['type'] == 'floating_con':
        whole = sway.screenshot(name='around')
        px = whole.load()
        ring = [(x, y) for d in range(1, 9) for x in range(outer['x'] - d, outer['x'] + outer['width'] + d)
                for y in (outer['y'] - d, outer['y'] + outer['height'] - 1 + d)] + \
               [(x, y) for d in range(1, 9) for y in range(outer['y'] - d, outer['y'] + outer['height'] + d)
                for x in (outer['x'] - d, outer['x'] + outer['width'] - 1 + d)]
        ring = [p for p in ring if 0 <= p[0] < whole.width and 0 <= p[1] < whole.height]
        its = [p for p in ring if max(px[p]) < pixels.kLitLevel or pixels.group_of(*px[p]) is not None]
        if len(its) > 0.01 * len(ring):
            raise Failure('%s: %d of the %d pixels around the window show the program\'s black or sheets'
                          % (what, len(its), len(ring)))
    return box[2:]


def case_load(work):
    """The load control at 1024x768: the count leaves its start within
    seconds and moves toward the 31 ms frame; g_outline is 1 exactly while
    the count is 2048. Where it settles at 2048, a screenshot shows the
    outlines."""
    sway = Sway(work)
    g_cleanup.append(sway)
    memory = Memory(g_saver)
    saver = start_saver(sway, ['-root'], first_frame=False)
    memory.attach(saver.pid)
    deadline = saver.started + kLoadS
    samples = []  # (seconds since the start, count, frame ms, outline)
    mismatch = None
    mismatches = 0
    while time.monotonic() < deadline:
        saver.alive()
        outline = memory.int('g_outline')
        count = memory.int('g_activeCount')
        frame = memory.int('g_nowMs') - memory.int('g_prevMs')
        if count == 0:  # before the clock starts
            time.sleep(0.005)
            continue
        samples.append((time.monotonic() - saver.started, count, frame, outline))
        # Two samples in a row (a frame lasts far longer than a sample)
        # where the switch and the count disagree.
        agree = (outline == 1) == (count == kMaxCount)
        if not agree and mismatch is not None:
            raise Failure('g_outline %d with the count %d, and %s the sample before' % (outline, count, mismatch))
        mismatch = None if agree else (outline, count)
        mismatches += 0 if agree else 1
        if count not in range(kMinCount, kMaxCount + 1):
            raise Failure('the count %d is outside %d..%d' % (count, kMinCount, kMaxCount))
        time.sleep(0.005)
        first = samples[0][1]
        left = [s for s in samples if s[1] != kStartCount]
        if not left:
            if samples[-1][0] > kCountMovesS:
                raise Failure('the count still stands at %d %d s after the start' % (first, kCountMovesS))
            continue
        recent = samples[-40:]
        if len(recent) < 40:
            continue
        frames = sorted(s[2] for s in recent)
        median = frames[len(frames) // 2]
        quick = count == kMaxCount and median <= kTargetMs + kBandMs
        slow = count == kMinCount and median >= kTargetMs - kBandMs
        steady = (kTargetMs - 2 * kBandMs <= median <= kTargetMs + 2 * kBandMs and
                  all(abs(s[1] - count) <= 64 for s in recent))
        if not (quick or slow or steady):
            continue
        # It came there from the start: the first count seen is the start's,
        # or one on the way from it.
        if first != kStartCount and (first - kStartCount) * (count - kStartCount) <= 0:
            raise Failure('the count went to %d, and the first seen was %d, not on the way from %d: %s'
                          % (count, first, kStartCount, samples[:10]))
        how = 'all 2048 with the outlines' if quick else ('128' if slow else 'about %d' % count)
        print('load: the first count seen %d; it left %d %.1f s after the start and went to %s in %.1f s (%d counts '
              'on the way); median frame %d ms; g_outline 1 exactly at 2048 in %d of %d samples (a lone sample '
              'between the two writes may differ)'
              % (first, kStartCount, left[0][0], how, samples[-1][0], len(set(s[1] for s in samples)), median,
                 len(samples) - mismatches, len(samples)))
        if quick:
            check_outlines(sway, saver, memory, deadline)
        expect_end(saver, *end_by(saver, signal.SIGTERM))
        return
    raise Failure('the count did not settle toward the %d ms frame in %d s (s, count, frame ms, outline): %s'
                  % (kTargetMs, kLoadS, samples[-20:]))


def check_outlines(sway, saver, memory, deadline):
    """check_outlines: a screenshot taken at the full count shows the
    outlines (pixels.outline_census: one-pixel black lines between sheets
    outnumber the places where sheets touch)."""
    seen = []
    while time.monotonic() < deadline:
        saver.alive()
        if memory.int('g_activeCount') == kMaxCount:
            image = sway.screenshot(name='load')
            thin, direct = pixels.outline_census(image)
            seen.append((thin, direct))
            if thin + direct >= 20 and thin > direct and len(pixels.groups_seen(image)) >= kMinGroups:
                print('load: at the full count, %d one-pixel black lines between sheets, %d places where sheets '
                      'touch, after %d screenshots; %s' % (thin, direct, len(seen), pixels.describe(image)))
                return
        time.sleep(0.1)
    raise Failure('no screenshot at the full count shows the outlines (one-pixel black lines between sheets, '
                  'places where sheets touch): %s' % seen[-8:])


def case_weston_root(work):
    """-root where there is no layer shell (weston's desktop shell): a
    fullscreen window covers the output, panel and wallpaper, and one line
    on stderr says so; SIGTERM ends it with 0 and nothing more said."""
    weston = Weston(work)
    g_cleanup.append(weston)
    before = weston.screenshot(name='desktop')
    shown = kept_share(before, before)
    if shown < kMinForeign:
        raise Failure('weston\'s desktop shows only %.1f%% lit pixels' % (100 * shown))
    saver = start_saver(weston, ['-root'])
    check_draws(weston, saver, '-root under weston')
    lines, image = await_whole(weston, '-root under weston')
    for line in lines:
        print(line)
    kept = kept_share(before, image)
    if kept > kMaxForeign:
        raise Failure('-root under weston: %.2f%% of the desktop still shows' % (100 * kept))
    lines = saver.lines()
    if len(lines) != 1 or not lines[0].startswith('varnet-saver: ') or 'no layer shell' not in lines[0]:
        raise Failure('-root under weston: stderr %r, not one line that says there is no layer shell' % lines)
    took, status = saver.wait_end(end_by(saver, signal.SIGTERM)[0])
    if status != 0 or saver.lines() != lines:
        raise Failure('SIGTERM ended it with %d; %s' % (status, saver.stderr()))
    print('-root under weston: the desktop covered (%.2f%% of it left, %.0f%% before), "%s"; SIGTERM ended it with 0'
          % (100 * kept, 100 * shown, lines[0]))


def case_kwin_root(work):
    """-root under KWin (its virtual backend): a layer surface over a
    fullscreen client (weston-simple-egl's triangle) covers it, shows the
    sheets and goes on drawing, in KWin's own screenshots; a key from KWin's
    fake input ends it with 0, and the client, which quits on Escape (the
    first one shows that the fake keys reach a client), does not get it.
    Where KWin has no screenshot interface (Plasma 6's without OpenGL), the
    picture is not looked at: the program's frame clock shows that it draws,
    and the Escape that ends it, not the client under it, that its surface is
    mapped above the client with the keyboard."""
    kwin = KWin(work)
    g_cleanup.append(kwin)
    offered = kwin.globals()
    print('KWin offers: %s' % ', '.join('%s %s' % (name, 'v%d' % offered[name] if name in offered else 'no')
                                        for name in ('zwlr_layer_shell_v1', 'ext_idle_notifier_v1',
                                                     'org_kde_kwin_idle', 'zwp_virtual_keyboard_manager_v1',
                                                     'zwlr_virtual_pointer_manager_v1', 'zwlr_screencopy_manager_v1',
                                                     'org_kde_kwin_fake_input')))
    if 'zwlr_layer_shell_v1' not in offered:
        raise Failure('KWin offers no zwlr_layer_shell_v1')
    client = before = None
    for n in range(2):
        client = kwin.start('simple-egl%d' % n, ['weston-simple-egl', '-f'])
        g_cleanup.append(client)
        if kwin.shots_taken:
            before = wait_until('the fullscreen client\'s triangle', lambda: (
                lambda i: i if vivid_share(i) > kMinForeign else None)(kwin.screenshot(name='before')),
                alive=client.alive)
        if n == 0:
            # Without screenshots, the Escape is sent again until the client
            # has its window, and the keyboard, and quits.
            wait_until('the fullscreen client\'s end at Escape', lambda: kwin.key('Escape') and
                       client.proc.poll() is not None, step=0.2)
            if client.wait() != 0:
                raise Failure('weston-simple-egl ended with %d at Escape; %s' % (client.proc.returncode,
                                                                                 client.stderr()))
    if kwin.shots_taken:
        print('the fullscreen client: %.0f%% of the output in its vivid colours' % (100 * vivid_share(before)))
        saver = start_saver(kwin, ['-root'])
        image = check_draws(kwin, saver, '-root under KWin over a fullscreen client')
        check_monitors(image, kwin.layout(), '-root under KWin')
        kept = kept_share(before, image)
        if kept > kMaxForeign:
            raise Failure('-root under KWin: %.2f%% of the output still shows the client\'s picture'
                          % (100 * kept))
        seen = '%.2f%% of the client\'s picture left' % (100 * kept)
    else:
        memory = Memory(g_saver)
        saver = start_saver(kwin, ['-root'], first_frame=False)
        memory.attach(saver.pid)
        first = wait_until('the program\'s first frame', lambda: memory.int('g_nowMs'), alive=saver.alive)
        wait_until('%.1f s of drawing' % kDrawS, lambda: memory.int('g_nowMs') - first >= 1000 * kDrawS,
                   alive=saver.alive)
        clock = memory.int('g_nowMs')
        time.sleep(0.5)
        moved = memory.int('g_nowMs') - clock
        if moved < 250:
            raise Failure('-root under KWin: its frame clock moved %d ms in half a second: it does not draw' % moved)
        seen = ('no picture looked at (KWin has no screenshot interface: %s); its frame clock moved %d ms in half '
                'a second' % (kwin.said, moved))
    if saver.lines():
        raise Failure('-root under KWin: %s (a layer shell is there: nothing to say)' % saver.stderr())
    sent = kwin.key('Escape')
    took = expect_end(saver, sent, 'Escape from KWin\'s fake input', bound=None)
    if not client.running():
        raise Failure('the fullscreen client got the Escape (it quit): the program did not take the keyboard')
    print('-root under KWin: %s; Escape ended it with 0 in %.0f ms, the client still runs' % (seen, 1000 * took))


def timed(case, reason):
    case.timed = reason
    return case


kCases = {
    'sway_root': case_root,
    'sway_two_outputs': case_two_outputs,
    'sway_key': timed(input_case(kInputRounds['key']), 'the input'),
    'sway_click': timed(input_case(kInputRounds['click']), 'the input'),
    'sway_move': timed(input_case(kInputRounds['move']), 'the input'),
    'sway_small_move': timed(input_case(kInputRounds['small_move']), 'the input'),
    'sway_grace': timed(case_grace, 'the grace'),
    'sway_sigterm': timed(signal_case(signal.SIGTERM, 4), 'the signal'),
    'sway_sigint': timed(signal_case(signal.SIGINT, 2), 'the signal'),
    'sway_compositor_lost': case_compositor_lost,
    'sway_outputs_change': case_outputs_change,
    'sway_idle': timed(case_idle, 'the key'),
    'sway_own_window': own_window_case(floating=False),
    'sway_own_window_floating': own_window_case(floating=True),
    'sway_load': timed(case_load, 'the settling'),
    'weston_root': case_weston_root,
    'kwin_root': case_kwin_root,
}

g_saver = None
g_cleanup = []


def check_can_start(name):
    if os.geteuid() != 0:
        raise Skip('the compositor runs as uid %d, which needs root to drop to, and this is uid %d'
                   % (kUser, os.geteuid()))
    need('setpriv', 'util-linux')
    if name.startswith('weston'):
        need('weston', 'weston')
        need('weston-screenshooter', 'weston')
    elif name.startswith('kwin'):
        need('kwin_wayland', 'kwin-wayland')
        need('dbus-daemon', 'dbus-daemon')
        need('weston-simple-egl', 'weston')
        if not os.path.exists(kFakeInputXml):
            raise Skip('%s is not installed (plasma-wayland-protocols)' % kFakeInputXml)
        if subprocess.run([sys.executable, '-c', 'import gi; gi.require_version("Gio", "2.0")'],
                          capture_output=True).returncode != 0:
            raise Skip('Python\'s GObject bindings are not installed (python3-gi), which KWin\'s screenshots '
                       'are taken with')
    else:
        for program, package in (('sway', 'sway'), ('swaymsg', 'sway'), ('grim', 'grim'), ('wtype', 'wtype')):
            need(program, package)
    if name == 'sway_root':
        need('weston-simple-egl', 'weston')


def sway_version():
    """sway_version: sway's release as a tuple of numbers; (0,) without one."""
    p = subprocess.run(['sway', '--version'], capture_output=True, text=True)
    words = (p.stdout or p.stderr).split()
    numbers = words[words.index('version') + 1].split('-')[0].split('.') if 'version' in words else []
    try:
        return tuple(int(n) for n in numbers) or (0,)
    except ValueError:
        return (0,)


def main():
    global g_saver
    if len(sys.argv) == 2 and sys.argv[1] in ('--list', '--timed'):
        print(' '.join(n for n, c in kCases.items() if sys.argv[1] == '--list' or hasattr(c, 'timed')))
        return 0
    if len(sys.argv) != 3 or sys.argv[2] not in kCases:
        print('usage: %s VARNET-SAVER CASE (one of %s)' % (sys.argv[0], ', '.join(kCases)), file=sys.stderr)
        return 2
    program, name = os.path.realpath(sys.argv[1]), sys.argv[2]
    try:
        check_can_start(name)
        if name == 'sway_idle':
            need('swayidle', 'swayidle')
    except Skip as e:
        print('skipped, no Wayland compositor: %s' % e)
        return 77
    # Outputs that come and go are a sway inside another, screenshot through
    # the outer one; from sway 1.8 on, grim on the outer headless sway, whose
    # own picture never changes, waits for ever (seen with 1.10).
    version = sway_version()
    if name == 'sway_outputs_change' and version >= (1, 8):
        print('%s: skipped: under sway %s grim does not return on the outer of two nested sways'
              % (name, '.'.join(map(str, version))))
        return 77
    make_subreaper()
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, interrupted)
    work = os.path.realpath(tempfile.mkdtemp(prefix='wayland_test.'))
    os.chmod(work, 0o755)
    status = 0
    try:
        # The user runs the program from the case's folder: the build's
        # folder may be closed to others (a clone in root's home).
        g_saver = os.path.join(work, 'varnet-saver')
        shutil.copy2(program, g_saver)
        kCases[name](work)
    except Skip as e:
        print('skipped, no Wayland compositor: %s' % e)
        status = 77
    except (Failure, WireError, Interrupted, subprocess.TimeoutExpired, OSError) as e:
        print('FAIL: %s: %s' % (name, e), file=sys.stderr)
        status = 1
    finally:
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)
        for helper in reversed(g_cleanup):
            try:
                helper.stop()
            except (OSError, subprocess.SubprocessError) as e:
                print('%s: stopping %r: %s' % (name, helper, e), file=sys.stderr)
        try:
            end_all_descendants()
        except Failure as e:
            print('FAIL: %s: %s' % (name, e), file=sys.stderr)
            status = 1
        shutil.rmtree(work, ignore_errors=True)
    if status == 0:
        print('%s: passed' % name)
    return status


if __name__ == '__main__':
    sys.exit(main())
