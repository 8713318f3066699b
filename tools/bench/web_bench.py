#!/usr/bin/python3
"""The program's own work per frame in the browser beside the desktop's, in
one run, at 2048 sheets with outlines.

    web_bench.py VARNET_BENCH BENCH_PAGE XVFB [OUT_JSON]

First the desktop: the benchmark frameCallbacks/2048 of VARNET_BENCH (the
idle and display callbacks of one frame, whole, timed; the GL finishes the
frame outside the timed part) in a 640x480 window under XVFB. Then the
page: BENCH_PAGE (the program on the scripted clock, without its main loop)
in Chromium's headless shell at 640x480, with the frame rate not tied to a
screen's refresh: the script gives the first reshape, calls the idle and
display callbacks once per animation frame until the count stands at 2048,
then times them (the GL layer and its WebGL calls included) over 300
frames, and takes the time from one animation frame to the next as the
frame time, the software rasterizer's work included. Prints both, and the
ratio of the page's own work to the desktop's; OUT_JSON keeps the figures.
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'web'))
from devtools import Browser  # noqa: E402

kFrames = 300
kSettle = 60

# The page's side: runs in the page, resolves to the figures.
kMeasure = '''(async () => {
  const M = window.Module, canvas = document.getElementById('canvas');
  const frame = () => new Promise(resolve => requestAnimationFrame(resolve));
  const step = () => { M._webIdle(); M._webDisplay(); };
  M._webReshape(canvas.width, canvas.height);
  let climb = 0;
  while (varnet.state().count < 2048 && climb < 5000) { step(); await frame(); climb++; }
  for (let i = 0; i < %d; i++) { step(); await frame(); }
  const own = [], gaps = [];
  let last = await frame();
  for (let i = 0; i < %d; i++) {
    const t0 = performance.now();
    step();
    own.push(performance.now() - t0);
    const t = await frame();
    gaps.push(t - last);
    last = t;
  }
  const s = varnet.state();
  return {own, gaps, climb, count: s.count, outline: s.outline, width: s.winW, height: s.winH,
          renderer: (() => { const gl = canvas.getContext('webgl2');
                             const info = gl.getExtension('WEBGL_debug_renderer_info');
                             return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER); })()};
})()''' % (kSettle, kFrames)


def native(bench, xvfb):
    """native: own_us and frame_us of frameCallbacks/2048, and the GL renderer."""
    with tempfile.NamedTemporaryFile(suffix='.json') as out:
        subprocess.run([xvfb, bench, '--benchmark_filter=^frameCallbacks/', '--benchmark_repetitions=5',
                        '--benchmark_out=' + out.name, '--benchmark_out_format=json', '-geometry', '640x480'],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        report = json.load(open(out.name))
    runs = [r for r in report['benchmarks'] if r.get('run_type') == 'iteration']
    if not runs:
        sys.exit('web_bench: the desktop benchmark gave no runs')
    return {'own_ms': statistics.median(r['own_us'] for r in runs) / 1000.0,
            'frame_ms': statistics.median(r['frame_us'] for r in runs) / 1000.0,
            'renderer': report['context'].get('gl_renderer', 'unknown')}


def web(page):
    """web: the page's own work and frame time per frame, in ms."""
    with Browser(['--disable-gpu-vsync', '--disable-frame-rate-limit'], width=640, height=480) as b:
        b.navigate('file://' + os.path.abspath(page))
        if not b.wait_for("typeof window.varnet === 'object'", 60):
            sys.exit('web_bench: the page did not start')
        answer = b.send('Runtime.evaluate', {'expression': kMeasure, 'returnByValue': True, 'awaitPromise': True},
                        timeout=600)
        if 'exceptionDetails' in answer:
            sys.exit('web_bench: the page threw: %s' % answer['exceptionDetails'])
        r = answer['result']['value']
        if b.problems:
            sys.exit('web_bench: the page reported: %s' % '; '.join(b.problems))
    if r['count'] != 2048 or r['outline'] != 1:
        sys.exit('web_bench: the page ran at %d sheets, outlines %d, not 2048 with outlines' % (r['count'], r['outline']))
    return {'own_ms': statistics.median(r['own']), 'own_mean_ms': statistics.fmean(r['own']),
            'frame_ms': statistics.median(r['gaps']), 'renderer': r['renderer'],
            'window': '%dx%d' % (r['width'], r['height'])}


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    bench, page, xvfb = sys.argv[1:4]
    desktop = native(bench, xvfb)
    browser = web(page)
    ratio = browser['own_mean_ms'] / desktop['own_ms']
    print('| | own work per frame (ms) | frame time (ms) | GL |')
    print('|---|--:|--:|---|')
    print('| desktop (frameCallbacks/2048, median of 5 runs) | %.3f | %.3f | %s |'
          % (desktop['own_ms'], desktop['frame_ms'], desktop['renderer']))
    print('| page (mean of %d frames; their median %.3f) | %.3f | %.3f | %s |'
          % (kFrames, browser['own_ms'], browser['own_mean_ms'], browser['frame_ms'], browser['renderer']))
    print()
    print('page / desktop, own work per frame: %.2f' % ratio)
    if len(sys.argv) == 5:
        with open(sys.argv[4], 'w') as f:
            json.dump({'desktop': desktop, 'page': browser, 'ratio': ratio}, f, indent=1)


if __name__ == '__main__':
    main()
