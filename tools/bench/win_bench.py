#!/usr/bin/python3
"""The Windows program's own work per frame under Wine beside the native
program's, at 2048 sheets with outlines, on all cores and on two.

    win_bench.py VARNET_BENCH WIN_FRAME_BENCH XVFB WINE [OUT_JSON]

Native: the benchmark frameCallbacks/2048 of VARNET_BENCH (the idle and
display callbacks of one frame, whole, timed on the steady clock; the GL
finishes the frame outside the timed part), 5 repetitions in a 640x480
window under XVFB. Windows: WIN_FRAME_BENCH (varnet_frame_bench.exe, the same
frame code built with mingw-w64, tools/bench/win_frame.cpp), run by WINE
(tests/win/wine.sh, in a prefix of its own) under XVFB at 640x480, 5 runs of
300 frames after one that warms up; Wine's opengl32 draws through the same
Mesa. Each pair is taken on every core, then pinned to cores 0 and 1
(taskset -c 0,1: the X server, Wine's server and the GL's threads too).

The machine may be shared, and other processes run on any core, the two
pinned ones too, with a share that changes from one run to the next; so the
two sides are taken in PAIRS alternating rounds (native first, then Windows
first), each round's ratio its own, and each run records the share of its
cores that other processes took (the cores' busy time from /proc/stat less
the run's own processes' CPU time). Prints each side as the median of the
rounds' medians with their range, the rounds' ratios with their range, and
the others' share; OUT_JSON keeps every run.
"""

import ctypes
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile

kRuns = 5
kFrames = 300
kPairs = 7
kPinnedCores = [0, 1]
kPinned = ['taskset', '-c', ','.join(str(c) for c in kPinnedCores)]
kAim = 1.2
# PR_SET_CHILD_SUBREAPER: Wine's server leaves its parent; made ours, its
# CPU time is counted with the run's when it ends.
kSubreaper = 36


def coreTicks(cores):
    """coreTicks: busy and total clock ticks of these cores so far."""
    busy = total = 0
    for line in open('/proc/stat'):
        name, *fields = line.split()
        if name.startswith('cpu') and name != 'cpu' and int(name[3:]) in cores:
            ticks = [int(f) for f in fields[:8]]  # guest time is in user already
            busy += sum(ticks) - ticks[3] - ticks[4]
            total += sum(ticks)
    return busy, total


def childCpu():
    """childCpu: the CPU seconds of every process ended under us so far."""
    try:
        while os.waitpid(-1, os.WNOHANG)[0] != 0:
            pass
    except ChildProcessError:
        pass
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(cmd, cores, env=None):
    """run: the command's stdout, and the share of its cores that other
    processes took meanwhile; its stderr shown where it fails."""
    busy0, total0 = coreTicks(cores)
    own0 = childCpu()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    own = childCpu() - own0
    busy1, total1 = coreTicks(cores)
    if p.returncode != 0:
        sys.exit('win_bench: %s ended with %d:\n%s' % (' '.join(cmd), p.returncode, p.stderr))
    tick = os.sysconf('SC_CLK_TCK')
    others = ((busy1 - busy0) / tick - own) / max(1e-9, (total1 - total0) / tick)
    return p.stdout, max(0.0, others)


def native(pin, cores, bench, xvfb):
    """native: own and whole frame time of each repetition, in µs, and the GL."""
    with tempfile.NamedTemporaryFile(suffix='.json') as out:
        _, others = run(pin + [xvfb, bench, '--benchmark_filter=^frameCallbacks/', '--benchmark_repetitions=%d' % kRuns,
                   '--benchmark_out=' + out.name, '--benchmark_out_format=json', '-geometry', '640x480'], cores)
        report = json.load(open(out.name))
    runs = [r for r in report['benchmarks'] if r.get('run_type') == 'iteration']
    if len(runs) != kRuns:
        sys.exit('win_bench: the native benchmark gave %d runs, not %d' % (len(runs), kRuns))
    return {'own_us': [r['own_us'] for r in runs], 'frame_us': [r['frame_us'] for r in runs],
            'renderer': report['context'].get('gl_renderer', 'unknown'),
            'window': report['context'].get('window', 'unknown'), 'others': others}


def windows(pin, cores, exe, xvfb, wine):
    """windows: the same figures of each run of the Windows frame bench."""
    env = dict(os.environ, VARNET_WINE_PRIVATE='1')
    stdout, others = run(pin + [xvfb, wine, exe, str(kRuns), str(kFrames), '-geometry', '640x480'], cores, env)
    got = {'own_us': [], 'frame_us': [], 'renderer': 'unknown', 'window': 'unknown', 'others': others}
    for line in stdout.splitlines():
        key, _, value = line.strip().partition(' ')
        if key == 'run':
            own, whole = value.split()
            got['own_us'].append(float(own))
            got['frame_us'].append(float(whole))
        elif key in ('gl_renderer', 'window'):
            got['renderer' if key == 'gl_renderer' else key] = value
    if len(got['own_us']) != kRuns:
        sys.exit('win_bench: the Windows frame bench gave %d runs, not %d:\n%s' % (len(got['own_us']), kRuns, stdout))
    if got['window'] != '640x480':
        sys.exit('win_bench: the Windows frame bench ran in a %s window, not 640x480' % got['window'])
    return got


def spread(values, scale=1.0, form='%.3f'):
    """spread: the median and the range of values, as the table gives them."""
    v = [x * scale for x in values]
    return (form + ' (' + form + '–' + form + ')') % (statistics.median(v), min(v), max(v))


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    bench, exe, xvfb, wine = sys.argv[1:5]
    libc = ctypes.CDLL(None)
    libc.prctl(kSubreaper, 1, 0, 0, 0)
    cores = os.cpu_count()
    results = []
    for name, pin, used in (('%d cores' % cores, [], list(range(cores))),
                            ('2 cores (%s)' % ' '.join(kPinned), kPinned, kPinnedCores)):
        rounds = []
        for i in range(kPairs):
            # Alternate which side goes first, so that a load that rises or
            # falls through the rounds weighs on both alike.
            if i % 2 == 0:
                n = native(pin, used, bench, xvfb)
                w = windows(pin, used, exe, xvfb, wine)
            else:
                w = windows(pin, used, exe, xvfb, wine)
                n = native(pin, used, bench, xvfb)
            ratio = statistics.median(w['own_us']) / statistics.median(n['own_us'])
            rounds.append({'native': n, 'wine': w, 'ratio': ratio})
        results.append({'cores': name, 'rounds': rounds})
    print('| %d rounds, each side the median of its %d runs | cores | own work per frame (ms), median (range) '
          '| frame time (ms) | others\' share of the cores (%%) | GL |' % (kPairs, kRuns))
    print('|---|---|--:|--:|--:|---|')
    for r in results:
        for side, label in (('native', 'native (frameCallbacks/2048)'), ('wine', 'Windows under Wine')):
            f = [x[side] for x in r['rounds']]
            print('| %s | %s | %s | %s | %s | %s |' % (
                label, r['cores'], spread([statistics.median(x['own_us']) for x in f], 1e-3),
                spread([statistics.median(x['frame_us']) for x in f], 1e-3),
                spread([x['others'] for x in f], 100.0, '%.0f'), f[0]['renderer']))
    print()
    for r in results:
        ratios = [x['ratio'] for x in r['rounds']]
        print('Wine / native, own work per frame, %s: %s over %d rounds, %d past %.1f' % (
            r['cores'], spread(ratios, 1.0, '%.2f'), len(ratios), sum(x > kAim for x in ratios), kAim))
        # A round past the aim, with what else ran beside each side: another
        # process on one of two cores moves a side's figure by 10 % or more.
        for i, x in enumerate(r['rounds']):
            if x['ratio'] > kAim:
                print('  round %d: %.2f, others\' share of the cores %.0f %% beside the native side, %.0f %% beside '
                      'the Windows one' % (i + 1, x['ratio'], 100 * x['native']['others'], 100 * x['wine']['others']))
    if len(sys.argv) == 6:
        with open(sys.argv[5], 'w') as f:
            json.dump({'runs': kRuns, 'frames': kFrames, 'pairs': kPairs, 'results': results}, f, indent=1)


if __name__ == '__main__':
    main()
