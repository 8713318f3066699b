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
Prints each figure as the median of its runs with their range, and the
ratio of the medians; OUT_JSON keeps every run.
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile

kRuns = 5
kFrames = 300
kPinned = ['taskset', '-c', '0,1']


def run(cmd):
    """run: the command's stdout; its stderr shown where it fails."""
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        sys.exit('win_bench: %s ended with %d:\n%s' % (' '.join(cmd), p.returncode, p.stderr))
    return p.stdout


def native(pin, bench, xvfb):
    """native: own and whole frame time of each repetition, in µs, and the GL."""
    with tempfile.NamedTemporaryFile(suffix='.json') as out:
        run(pin + [xvfb, bench, '--benchmark_filter=^frameCallbacks/', '--benchmark_repetitions=%d' % kRuns,
                   '--benchmark_out=' + out.name, '--benchmark_out_format=json', '-geometry', '640x480'])
        report = json.load(open(out.name))
    runs = [r for r in report['benchmarks'] if r.get('run_type') == 'iteration']
    if len(runs) != kRuns:
        sys.exit('win_bench: the native benchmark gave %d runs, not %d' % (len(runs), kRuns))
    return {'own_us': [r['own_us'] for r in runs], 'frame_us': [r['frame_us'] for r in runs],
            'renderer': report['context'].get('gl_renderer', 'unknown'),
            'window': report['context'].get('window', 'unknown')}


def windows(pin, exe, xvfb, wine):
    """windows: the same figures of each run of the Windows frame bench."""
    env = dict(os.environ, VARNET_WINE_PRIVATE='1')
    p = subprocess.run(pin + [xvfb, wine, exe, str(kRuns), str(kFrames), '-geometry', '640x480'],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    if p.returncode != 0:
        sys.exit('win_bench: the Windows frame bench ended with %d:\n%s' % (p.returncode, p.stderr))
    got = {'own_us': [], 'frame_us': [], 'renderer': 'unknown', 'window': 'unknown'}
    for line in p.stdout.splitlines():
        key, _, value = line.strip().partition(' ')
        if key == 'run':
            own, whole = value.split()
            got['own_us'].append(float(own))
            got['frame_us'].append(float(whole))
        elif key in ('gl_renderer', 'window'):
            got['renderer' if key == 'gl_renderer' else key] = value
    if len(got['own_us']) != kRuns:
        sys.exit('win_bench: the Windows frame bench gave %d runs, not %d:\n%s%s'
                 % (len(got['own_us']), kRuns, p.stdout, p.stderr))
    if got['window'] != '640x480':
        sys.exit('win_bench: the Windows frame bench ran in a %s window, not 640x480' % got['window'])
    return got


def spread(values):
    """spread: the median and the range of runs in ms, as the table gives them."""
    ms = [v / 1000.0 for v in values]
    return '%.3f (%.3f–%.3f)' % (statistics.median(ms), min(ms), max(ms))


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    bench, exe, xvfb, wine = sys.argv[1:5]
    cores = os.cpu_count()
    results = []
    for name, pin in (('%d cores' % cores, []), ('2 cores (taskset -c 0,1)', kPinned)):
        n = native(pin, bench, xvfb)
        w = windows(pin, exe, xvfb, wine)
        ratio = statistics.median(w['own_us']) / statistics.median(n['own_us'])
        results.append({'cores': name, 'native': n, 'wine': w, 'ratio': ratio})
    print('| | cores | own work per frame (ms), median (range) of %d runs | frame time (ms) | GL |' % kRuns)
    print('|---|---|--:|--:|---|')
    for r in results:
        for side, label in (('native', 'native (frameCallbacks/2048)'), ('wine', 'Windows under Wine')):
            f = r[side]
            print('| %s | %s | %s | %s | %s |' % (label, r['cores'], spread(f['own_us']), spread(f['frame_us']),
                                                 f['renderer']))
    print()
    for r in results:
        print('Wine / native, own work per frame, %s: %.2f' % (r['cores'], r['ratio']))
    if len(sys.argv) == 6:
        with open(sys.argv[5], 'w') as f:
            json.dump({'runs': kRuns, 'frames': kFrames, 'results': results}, f, indent=1)


if __name__ == '__main__':
    main()
