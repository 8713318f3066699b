#!/usr/bin/python3
"""One round of the installed screen saver under a real screen-saver daemon
of the desktop, as a user's session runs it:
    round.py DAEMON BUILD BINDIR DATADIR [--shot FILE.png] [--monitors WxH+X+Y,...]
DAEMON is mate-screensaver or xfce4-screensaver. BUILD is installed into a
stage of its own (cmake --install --prefix STAGE/usr), and the round runs in
a private mount namespace (unshare -m; in a chroot, see propagation()), so
that the system is left as it is: there the stage's BINDIR lies over the
system's (an overlay, so that the relative link the stage has in the
daemon's program folder finds the program where it points), and the stage's
copy of that folder, which holds our link alone, is bound over the daemon's,
so that none of the daemon's own programs can run. Then, with a new Xvfb, a
session bus of its own (dbus-run-session), a private HOME and XDG folders,
and the stage's share/ in XDG_DATA_DIRS, the daemon is set to show our theme
alone with no lock and no idle activation, and started; its command
activates it.
Checked: the daemon starts the installed varnet-saver (the built program,
reached through the link) with the daemon's full-screen window in
XSCREENSAVER_WINDOW; the screen then shows the sheets (the rule of
tests/web/pixels.py, through the XWD reader of debian/tests/sheets) and
changes between two grabs; deactivation ends the program within a second.
The daemon's debug log is shown on a failure. --shot keeps the screenshot.
With --monitors the round runs on the caller's X server, the layout's
monitors (tests/support/with-monitors.sh): the daemon must start one program
in each monitor's window, the screen must show a whole view on each monitor
(pixels.check_monitors), and deactivation must end all of them.

A round needs root (the namespace and its mounts) and the daemon: without
root, or where the release's archive has no such daemon, it is skipped with
one line (status 77); a daemon the archive has but that is not installed is
a failure, since scripts/deps.sh test installs it.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# No bytecode beside the sources: debian/tests/sheets is loaded from the tree.
sys.dont_write_bytecode = True

kHere = os.path.dirname(os.path.abspath(__file__))
kTop = os.path.join(kHere, '..', '..')
sys.path.insert(0, os.path.join(kTop, 'tests', 'web'))
import pixels  # noqa: E402


sheets = pixels.load_sheets()

kSkip = 77            # ctest's SKIP_RETURN_CODE for this test
kProgram = 'varnet-saver'
kTheme = 'screensavers-varnet'
kEntry = 'applications/screensavers/varnet.desktop'
kScreen = (800, 600)  # the Xvfb screen, which the daemon's window covers
kLimitS = 20          # how long a start, a bus name, a process or a picture may take on a loaded machine
kEndS = 1.0           # deactivation ends the program within this
kDrawS = 2            # how long the program draws before the first screenshot
kMinGroups = 6        # pastel groups that must show, of the eight
kMinLit = 0.005       # share of the screen the sheets cover, at least
kMaxLit = 0.9         # and at most: the background is black

# Each daemon: its package, its commands and bus name, how its settings are
# made, how it is started in the foreground with its debug log, the desktop
# it belongs to, and the folders it runs screen savers from, of which each
# release's build has one (Debian 12's MATE the first, 13's and testing's
# the second).
kDaemons = {
    'mate-screensaver': {
        'command': 'mate-screensaver-command',
        'bus': 'org.mate.ScreenSaver',
        'start': ['mate-screensaver', '--no-daemon', '--debug'],
        'desktop': 'MATE',
        'folders': ['/usr/lib/mate-screensaver/mate-screensaver', '/usr/libexec/mate-screensaver'],
    },
    'xfce4-screensaver': {
        'command': 'xfce4-screensaver-command',
        'bus': 'org.xfce.ScreenSaver',
        'start': ['xfce4-screensaver', '--debug'],
        'desktop': 'XFCE',
        'folders': ['/usr/libexec/xfce4-screensaver'],
    },
}


class Failure(Exception):
    """Failure: a check of the round that did not hold, said in words."""


def run(*args, timeout=kLimitS, check=True):
    """run: a tool's output; a failure names the command."""
    p = subprocess.run(list(args), capture_output=True, text=True, timeout=timeout)
    if check and p.returncode != 0:
        raise Failure('%s failed (%d): %s' % (' '.join(args), p.returncode, (p.stderr or p.stdout).strip()))
    return p.stdout


def wait_for(what, probe, limit=kLimitS, step=0.02):
    """wait_for: PROBE's first true value within LIMIT seconds; a failure says WHAT was awaited."""
    deadline = time.monotonic() + limit
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure('%s: not within %d s' % (what, limit))
        time.sleep(step)


def archive_has(package):
    """archive_has: whether apt knows a candidate version of PACKAGE."""
    out = run('apt-cache', 'policy', package, check=False)
    for line in out.splitlines():
        if line.strip().startswith('Candidate:'):
            return line.split(':', 1)[1].strip() not in ('', '(none)')
    return False


def package_folders(package):
    """package_folders: the folders the installed PACKAGE's file list names."""
    out = run('dpkg-query', '-L', package)
    return {p for p in out.splitlines() if os.path.isdir(p) and not os.path.islink(p)}


def program_folder(daemon):
    """program_folder: the folder of DAEMON's own screen savers on this
    release: the one of the known folders that its package ships."""
    known = kDaemons[daemon]['folders']
    shipped = [f for f in known if f in package_folders(daemon)]
    if len(shipped) != 1:
        raise Failure('%s ships %s of the program folders known (%s): a build this round does not know'
                      % (daemon, shipped or 'none', ', '.join(known)))
    return shipped[0]


def in_stage(stage, path):
    """in_stage: where the system's PATH, under /usr, lies in the stage."""
    return os.path.join(stage, os.path.relpath(path, '/usr'))


def check_stage(stage, folder, bindir, datadir):
    """check_stage: the stage's copy of the daemon's program folder holds
    our program's link alone, relative, and it leads to the installed program."""
    copy = in_stage(stage, folder)
    if not os.path.isdir(copy):
        raise Failure('the installation has no %s under its prefix' % folder[len('/usr/'):])
    names = sorted(os.listdir(copy))
    if names != [kProgram]:
        raise Failure('%s holds %s, not %s alone' % (copy, names, kProgram))
    link = os.path.join(copy, kProgram)
    if not os.path.islink(link) or os.readlink(link).startswith('/'):
        raise Failure('%s is not a relative symbolic link' % link)
    program = os.path.join(stage, bindir, kProgram)
    if os.path.realpath(link) != os.path.realpath(program):
        raise Failure('%s leads to %s, not to the installed %s' % (link, os.path.realpath(link), program))
    if not os.path.isfile(os.path.join(stage, datadir, kEntry)):
        raise Failure('the installation has no %s/%s' % (datadir, kEntry))


def mount_points(table):
    """mount_points: the mount points a mountinfo TABLE lists, and whether
    any of its mounts is shared (propagates mounts to its peers)."""
    points, shared = set(), False
    with open(table) as f:
        for line in f:
            fields = line.split()
            points.add(fields[4])
            shared = shared or any(o.startswith('shared:') for o in fields[6:fields.index('-')])
    return points, shared


def propagation():
    """propagation: how unshare is to set up the round's mount namespace.
    Where / is a mount point, every mount is made private in it. In a
    chroot / is none, and unshare cannot do that; there the mounts stay as
    they are, which is safe only where the system has no shared mount at
    all (its first process's table tells), so that nothing mounted in the
    round reaches another namespace. Otherwise None."""
    if '/' in mount_points('/proc/self/mountinfo')[0]:
        return 'private'
    try:
        _, shared = mount_points('/proc/1/mountinfo')
    except OSError:
        return None
    return None if shared else 'unchanged'


def start_xvfb(work):
    """start_xvfb: a new X server on a free display, and its DISPLAY."""
    log = open(os.path.join(work, 'xvfb.log'), 'w')
    read, write = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '%dx%dx24' % kScreen,
                               '-nolisten', 'tcp', '-noreset'], pass_fds=[write], stdout=log, stderr=log,
                              stdin=subprocess.DEVNULL, env={'PATH': os.environ['PATH']})
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        raise Failure('Xvfb gave no display: %s' % open(os.path.join(work, 'xvfb.log')).read())
    return server, ':' + number


def outer(daemon, build, bindir, datadir, shot, monitors):
    """outer: the checks before the round, the stage, the X server, and the
    round itself in a private mount namespace with a session bus of its own."""
    if os.geteuid() != 0:
        print('%s round skipped: it needs root, for a private mount namespace' % daemon)
        return kSkip
    how = propagation()
    if how is None:
        print('%s round skipped: in a chroot on a system with shared mounts, no private mount namespace '
              'can be made' % daemon)
        return kSkip
    if shutil.which(daemon) is None:
        if not archive_has(daemon):
            print('%s round skipped: this release has no package %s' % (daemon, daemon))
            return kSkip
        raise Failure('%s is in this release but not installed (scripts/deps.sh test installs it)' % daemon)
    began = time.monotonic()
    work = tempfile.mkdtemp(prefix='varnet-daemon-')
    try:
        stage = os.path.join(work, 'stage', 'usr')
        run('cmake', '--install', build, '--prefix', stage, timeout=120)
        folder = program_folder(daemon)
        check_stage(stage, folder, bindir, datadir)
        home = os.path.join(work, 'home')
        env = {
            'PATH': '/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games',
            'LANG': 'C.UTF-8',
            'HOME': home,
            'XDG_CONFIG_HOME': os.path.join(home, '.config'),
            'XDG_DATA_HOME': os.path.join(home, '.local', 'share'),
            'XDG_CACHE_HOME': os.path.join(home, '.cache'),
            'XDG_RUNTIME_DIR': os.path.join(work, 'runtime'),
            'XDG_DATA_DIRS': '%s:/usr/local/share:/usr/share' % os.path.join(stage, datadir),
            'XDG_CURRENT_DESKTOP': kDaemons[daemon]['desktop'],
            # No accessibility bus: nothing of the round needs one.
            'NO_AT_BRIDGE': '1',
        }
        for d in ('XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR'):
            os.makedirs(env[d], mode=0o700, exist_ok=True)
        # Over several monitors the X server is the caller's (with-monitors.sh).
        if monitors:
            server, env['DISPLAY'] = None, os.environ['DISPLAY']
        else:
            server, env['DISPLAY'] = start_xvfb(work)
        try:
            plan = {'daemon': daemon, 'work': work, 'folder': folder, 'copy': in_stage(stage, folder),
                    'bindir': '/usr/' + bindir, 'stage_bindir': os.path.join(stage, bindir),
                    'built': os.path.join(build, kProgram), 'shot': shot,
                    'monitors': pixels.parse_layout(monitors) if monitors else None}
            status = subprocess.run(['unshare', '-m', '--propagation', how, 'dbus-run-session', '--',
                                     sys.executable, os.path.abspath(__file__), '--inner', json.dumps(plan)],
                                    env=env, stdin=subprocess.DEVNULL, timeout=240).returncode
        finally:
            if server:
                server.terminate()
                server.wait()
        print('%s round: %.2f s from the new X server to the end' % (daemon, time.monotonic() - began))
        return status
    finally:
        shutil.rmtree(work, ignore_errors=True)


def mount_stage(plan):
    """mount_stage: in this namespace, the stage's programs over the
    system's BINDIR and the stage's program folder over the daemon's."""
    run('mount', '-t', 'overlay', 'overlay', '-o', 'lowerdir=%s:%s' % (plan['stage_bindir'], plan['bindir']),
        plan['bindir'])
    run('mount', '--bind', plan['copy'], plan['folder'])
    if sorted(os.listdir(plan['folder'])) != [kProgram]:
        raise Failure('after the bind, %s holds %s' % (plan['folder'], os.listdir(plan['folder'])))


def configure(daemon):
    """configure: DAEMON set to show our theme alone, no lock, no idle activation."""
    if daemon == 'mate-screensaver':
        schema = 'org.mate.screensaver'
        for key, value in (('mode', 'single'), ('themes', "['%s']" % kTheme), ('lock-enabled', 'false'),
                           ('idle-activation-enabled', 'false')):
            run('gsettings', 'set', schema, key, value)
        got = run('gsettings', 'get', schema, 'themes').strip()
        if got != "['%s']" % kTheme:
            raise Failure('gsettings did not keep the theme: %s' % got)
    else:
        channel = ['xfconf-query', '-c', 'xfce4-screensaver']
        run(*channel, '-p', '/saver/mode', '-n', '-t', 'int', '-s', '2')
        run(*channel, '-p', '/saver/themes/list', '-n', '-a', '-t', 'string', '-s', kTheme)
        for prop in ('/saver/enabled', '/lock/enabled', '/saver/idle-activation/enabled'):
            run(*channel, '-p', prop, '-n', '-t', 'bool', '-s', 'true' if prop == '/saver/enabled' else 'false')
        got = run(*channel, '-p', '/saver/themes/list').split()
        if kTheme not in got:
            raise Failure('xfconf did not keep the theme: %s' % got)


def bus_owner(name):
    """bus_owner: the process id of NAME's owner on the session bus, or None
    (asking the bus itself, which starts no service for the name)."""
    p = subprocess.run(['gdbus', 'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
                        '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID',
                        name], capture_output=True, text=True, timeout=kLimitS)
    if p.returncode != 0:
        return None
    return int(p.stdout.strip().strip('(),').split()[1])


def children(pid):
    """children: the process ids whose parent is PID."""
    found = []
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open('/proc/%s/stat' % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            if int(stat.rsplit(')', 1)[1].split()[1]) == pid:
                found.append(int(entry))
    return found


def savers_of(daemon_pid, bindir):
    """savers_of: the daemon's children that run our program."""
    want = os.path.join(bindir, kProgram)
    found = []
    for pid in children(daemon_pid):
        try:
            if os.readlink('/proc/%d/exe' % pid) == want:
                found.append(pid)
        except OSError:
            continue
    return sorted(found)


def environ_of(pid):
    """environ_of: the environment PID was started with, as a dict."""
    with open('/proc/%d/environ' % pid, 'rb') as f:
        pairs = [e.decode(errors='replace').split('=', 1) for e in f.read().split(b'\0') if e]
    return {p[0]: p[1] if len(p) > 1 else '' for p in pairs}


def alive(pid):
    """alive: PID exists and is no zombie."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def grab(work, name):
    """grab: a screenshot of the whole screen, an XWD file; its path."""
    path = os.path.join(work, name + '.xwd')
    with open(path, 'wb') as f:
        subprocess.run(['xwd', '-silent', '-root'], stdout=f, check=True, timeout=kLimitS)
    return path


def image_problems(path):
    """image_problems: what the screenshot at PATH lacks of the sheets."""
    image, _ = sheets.read_xwd(path)
    lit = pixels.lit_fraction(image)
    found = []
    if not kMinLit <= lit <= kMaxLit:
        found.append('sheets cover %.1f%% of the screen, not %.1f%% to %.0f%%' % (100 * lit, 100 * kMinLit,
                                                                                 100 * kMaxLit))
    if len(pixels.groups_seen(image)) < kMinGroups:
        found.append('%d colour groups show, fewer than %d' % (len(pixels.groups_seen(image)), kMinGroups))
    return found, image


def inner(plan):
    """inner: the round, in the namespace and on the session bus."""
    daemon, work = plan['daemon'], plan['work']
    kind = kDaemons[daemon]
    mount_stage(plan)
    configure(daemon)
    log = open(os.path.join(work, 'daemon.log'), 'w')
    proc = subprocess.Popen(kind['start'], stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                            cwd=work)
    try:
        try:
            check_round(plan, kind, proc)
        except Failure:
            log.flush()
            lines = open(os.path.join(work, 'daemon.log'), errors='replace').read().splitlines()
            print('the daemon\'s debug log, its last lines:\n  ' + '\n  '.join(lines[-25:]), file=sys.stderr)
            raise
    finally:
        # The daemon, and a daemon that may have left the process it was started as.
        for pid in {proc.pid, bus_owner(kind['bus'])} - {None}:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        proc.wait(timeout=kLimitS)


def check_round(plan, kind, proc):
    """check_round: activation starts our program in the daemon's window,
    the screen shows the sheets, deactivation ends it within kEndS."""
    daemon = plan['daemon']
    monitors = plan['monitors']
    # One program in each monitor's window: the daemon does the splitting.
    boxes = sorted(tuple(m[2:]) for m in monitors) if monitors else [kScreen]
    owner = wait_for('%s owns %s on the session bus' % (daemon, kind['bus']), lambda: bus_owner(kind['bus']))
    started = time.monotonic()
    run(kind['command'], '--activate')
    pids = wait_for('%s starts %d of %s' % (daemon, len(boxes), os.path.join(plan['folder'], kProgram)),
                    lambda: len(savers_of(owner, plan['bindir'])) == len(boxes) and savers_of(owner, plan['bindir']))
    appeared = time.monotonic() - started
    sizes = []
    for pid in pids:
        with open('/proc/%d/exe' % pid, 'rb') as running, open(plan['built'], 'rb') as built:
            if running.read() != built.read():
                raise Failure('the running %s is not the built %s' % (kProgram, plan['built']))
        argv0 = open('/proc/%d/cmdline' % pid, 'rb').read().split(b'\0')[0].decode()
        env = environ_of(pid)
        window = env.get('XSCREENSAVER_WINDOW')
        if not window:
            raise Failure('%s runs without XSCREENSAVER_WINDOW: %s' % (kProgram, sorted(env)))
        info = run('xwininfo', '-id', window)
        size = tuple(int(l.split(':')[1]) for l in info.splitlines() if l.strip().startswith(('Width:', 'Height:')))
        sizes.append(size)
        print('%s started %s (argv[0] %s, pid %d) %.0f ms after --activate, XSCREENSAVER_WINDOW=%s %dx%d; '
              'its environment: %s' % (daemon, kProgram, argv0, pid, 1000 * appeared, window, size[0], size[1],
                                       ' '.join(sorted(env))))
    if sorted(sizes) != boxes:
        raise Failure('the windows handed over are %s, not the %s %s' % (
            sorted(sizes), 'monitors' if monitors else 'screen', boxes))

    time.sleep(kDrawS)
    deadline = time.monotonic() + kLimitS
    while True:
        for pid in pids:
            if not alive(pid):
                raise Failure('%s ended on its own while the daemon was active' % kProgram)
        first = grab(plan['work'], 'first')
        if monitors:
            image, _ = sheets.read_xwd(first)
            # Each monitor's program runs a cloud of its own.
            lines, problem = pixels.check_monitors(image, monitors, 'the screen', same=False)
            problems = [problem] if problem else []
        else:
            problems, image = image_problems(first)
        if not problems or time.monotonic() > deadline:
            break
    if problems:
        raise Failure('the screen: %s: %s' % ('; '.join(problems), pixels.describe(image)))
    if monitors:
        print('\n'.join(lines))
    time.sleep(0.5)
    second = grab(plan['work'], 'second')
    if open(first, 'rb').read() == open(second, 'rb').read():
        raise Failure('the screen did not change in 0.5 s between two grabs')
    print('the screen: ' + pixels.describe(image))
    if plan['shot']:
        image.save(plan['shot'])

    asked = time.monotonic()
    run(kind['command'], '--deactivate')
    wait_for('every %s ends after --deactivate' % kProgram, lambda: not any(alive(pid) for pid in pids),
             limit=kLimitS, step=0.005)
    ended = time.monotonic() - asked
    if ended > kEndS:
        raise Failure('the last %s ended %.2f s after --deactivate, more than %.1f s' % (kProgram, ended, kEndS))
    if proc.poll() is not None:
        raise Failure('%s ended with %d' % (daemon, proc.returncode))
    print('%s ended %.0f ms after --deactivate began' % (kProgram, 1000 * ended))


def main():
    sys.stdout.reconfigure(line_buffering=True)
    if len(sys.argv) == 3 and sys.argv[1] == '--inner':
        try:
            inner(json.loads(sys.argv[2]))
        except (Failure, subprocess.TimeoutExpired, OSError) as e:
            print('FAIL: %s' % e, file=sys.stderr)
            return 1
        print('all checks passed')
        return 0
    args = sys.argv[1:]
    shot = monitors = None
    if '--shot' in args:
        i = args.index('--shot')
        shot = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    if '--monitors' in args:
        i = args.index('--monitors')
        monitors = args[i + 1]
        del args[i:i + 2]
    if len(args) != 4 or args[0] not in kDaemons:
        print('usage: round.py %s BUILD BINDIR DATADIR [--shot FILE.png] [--monitors WxH+X+Y,...]'
              % '|'.join(kDaemons), file=sys.stderr)
        return 2
    if monitors and not os.environ.get('DISPLAY'):
        print('FAIL: --monitors needs the X server of tests/support/with-monitors.sh', file=sys.stderr)
        return 1
    try:
        return outer(*args, shot, monitors)
    except (Failure, subprocess.TimeoutExpired, OSError) as e:
        print('FAIL: %s' % e, file=sys.stderr)
        return 1


if __name__ == '__main__':
    sys.exit(main())
