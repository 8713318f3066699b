#!/usr/bin/python3
"""Runs a timing case and tells a starved run from a slow program.

    starved.py NAME -- COMMAND...

COMMAND (one case, as `ctest -R`) runs in a session of its own. While it
runs, the time every thread of that session spent waiting for a processor
and the time it ran are taken from the kernel's own count of each
(/proc/PID/task/TID/schedstat: ns on a processor, ns runnable but waiting),
every SAMPLE_S. Where COMMAND fails and its threads waited for a processor
for at least STARVED_SHARE of the time they wanted one, the machine, not the
program, took the time: that is said in one line and the case runs again, at
most RERUNS more times. A run that was not starved is judged as it stands,
and a case made slow by its program (a frame that takes too long, say) fails
whatever the machine did, once its last run is over. The status is the last
run's.
"""
import os
import subprocess
import sys
import time

SAMPLE_S = 0.05
# The share of the wanted time spent waiting for a processor that counts as
# starved. On a quiet machine a timing case's threads (the program, its GL
# driver's, the X server's) wait for 1% to 14% of it on 3 processors and at
# most 5% on 15; beside a processor hog on each of the same 3 processors,
# about 30%.
STARVED_SHARE = 0.20
RERUNS = 2


def session_tasks(sid):
    """session_tasks: (task id, ns on a processor, ns waiting) of every
    thread whose process is in the session sid."""
    found = []
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % pid) as f:
                stat = f.read()
            # The fields after the command's name, which is in parentheses.
            if int(stat[stat.rindex(')') + 2:].split()[3]) != sid:
                continue
            for tid in os.listdir('/proc/%s/task' % pid):
                with open('/proc/%s/task/%s/schedstat' % (pid, tid)) as f:
                    ran, waited = f.read().split()[:2]
                found.append((int(tid), int(ran), int(waited)))
        except (OSError, ValueError, IndexError):
            continue  # it ended while being read
    return found


def run_once(command):
    """run_once: COMMAND's status, and the ns its session's threads ran and
    waited for a processor (each thread's last sample)."""
    child = subprocess.Popen(command, start_new_session=True)
    last = {}
    while child.poll() is None:
        for tid, ran, waited in session_tasks(child.pid):
            last[tid] = (ran, waited)
        time.sleep(SAMPLE_S)
    return child.returncode, sum(r for r, _ in last.values()), sum(w for _, w in last.values())


def main():
    if len(sys.argv) < 4 or sys.argv[2] != '--':
        sys.stderr.write('usage: starved.py NAME -- COMMAND...\n')
        return 2
    name, command = sys.argv[1], sys.argv[3:]
    for attempt in range(1 + RERUNS):
        status, ran, waited = run_once(command)
        share = waited / (ran + waited) if ran + waited else 0.0
        if status == 0 or share < STARVED_SHARE:
            if status != 0 and attempt > 0:
                print('timing: %s failed again, not starved (its threads waited for a processor %.0f%% of the '
                      'time they wanted one)' % (name, 100 * share), flush=True)
            return status
        if attempt == RERUNS:
            print('timing: %s failed on each of %d runs, each starved (the last waited for a processor %.0f%% of '
                  'the time its threads wanted one); it stands as failed' % (name, 1 + RERUNS, 100 * share),
                  flush=True)
            return status
        print('timing: %s failed on a starved machine: its threads waited for a processor %.1f s of the %.1f s '
              'they wanted one (%.0f%%, starved from %.0f%%); running it again (%d of %d)' %
              (name, waited / 1e9, (ran + waited) / 1e9, 100 * share, 100 * STARVED_SHARE, attempt + 2, 1 + RERUNS),
              flush=True)
    return 1


if __name__ == '__main__':
    sys.exit(main())
