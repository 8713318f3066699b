#!/usr/bin/python3
"""The package's own test (debian/tests) is well formed as autopkgtest reads
it: its parser takes the control file in a testbed that gives what the
project's QA door gives (root, nothing else) and skips no test, every test
names an executable script that bash or Python accepts, every test depends
on one of the binary packages that debian/control builds (varnet,
varnet-screensaver), and every stanza that asks for a restriction says why
in a comment. The parser is then given faulty copies (a misspelt field, an
unknown restriction, a test without its script) to show that each fault is
seen.
    debian_tests.py SOURCE
"""

import inspect
import os
import py_compile
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, '/usr/share/autopkgtest/lib')
import testdesc  # noqa: E402

kCaps = ['root-on-testbed']   # what the chroot runner of `make qa` offers

failures = []


def fail(message):
    failures.append(message)
    print('FAIL: ' + message, file=sys.stderr)


def dependency_names(depends):
    """dependency_names: the package names in a test's Depends, as autopkgtest
    gives them: strings (Debian 12) or lists of alternatives (Debian 13 on)."""
    words = []
    for d in depends:
        for alternative in (d if isinstance(d, list) else [d]):
            words += alternative.replace(',', ' ').replace('|', ' ').split()
    return words


def binary_packages(src):
    """binary_packages: the names of the binary packages SRC/debian/control builds."""
    with open(os.path.join(src, 'debian', 'control'), encoding='utf-8') as f:
        return [l.split(':', 1)[1].strip() for l in f if l.startswith('Package:')]


def problems_of(src):
    """problems_of: what is wrong with SRC/debian/tests, one line each."""
    found = []
    packages = binary_packages(src)
    arch = subprocess.run(['dpkg', '--print-architecture'], capture_output=True, text=True).stdout.strip()
    # Newer autopkgtest (Debian 13 on) also asks whether the packages under
    # test are of another architecture than the testbed; here they are not.
    extra = {}
    if 'test_arch_is_foreign' in inspect.signature(testdesc.parse_debian_source).parameters:
        extra['test_arch_is_foreign'] = False
    try:
        tests, skipped = testdesc.parse_debian_source(src, kCaps, arch, auto_control=False, **extra)
    except testdesc.InvalidControl as e:
        return ['autopkgtest cannot read debian/tests/control: %s' % e]
    if skipped:
        found.append('autopkgtest would skip a test (an unknown field or restriction, or one this testbed lacks)')
    if not tests:
        found.append('debian/tests/control holds no test')
    for t in tests:
        if not set(packages) & set(dependency_names(t.depends)):
            found.append('test %s depends on none of %s: %s' % (t.name, ', '.join(packages), t.depends))
        if t.path is None:
            continue
        path = os.path.join(src, t.path)
        if not os.path.isfile(path) or not os.access(path, os.X_OK):
            found.append('test %s has no executable script %s' % (t.name, t.path))
            continue
        with open(path, encoding='utf-8') as f:
            first = f.readline()
        if first.startswith('#!/usr/bin/python3'):
            try:
                py_compile.compile(path, cfile=os.path.join(tempfile.gettempdir(), 'varnet-dt.pyc'), doraise=True)
            except py_compile.PyCompileError as e:
                found.append('test %s is not valid Python: %s' % (t.name, e))
        elif first.startswith('#!/bin/bash') or first.startswith('#!/bin/sh'):
            r = subprocess.run(['bash', '-n', path], capture_output=True, text=True)
            if r.returncode != 0:
                found.append('test %s is not valid shell: %s' % (t.name, r.stderr.strip()))
        else:
            found.append('test %s starts with no known interpreter: %s' % (t.name, first.strip()))
    # A stanza is a run of lines between blank ones; comments belong to it.
    with open(os.path.join(src, 'debian', 'tests', 'control'), encoding='utf-8') as f:
        stanzas = f.read().split('\n\n')
    for stanza in stanzas:
        lines = stanza.strip().splitlines()
        if any(l.startswith('Restrictions:') for l in lines) and not any(l.startswith('#') for l in lines):
            found.append('a stanza asks for Restrictions without a comment saying why: %s' % lines)
    return found


def faulty_copy(src, work, name, edit):
    """faulty_copy: a copy of SRC's debian folder under WORK/NAME with EDIT
    applied to its tests, for the parser to find fault with."""
    tree = os.path.join(work, name)
    shutil.copytree(os.path.join(src, 'debian'), os.path.join(tree, 'debian'), symlinks=True)
    edit(os.path.join(tree, 'debian', 'tests'))
    return tree


def rewrite(path, old, new):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    if old not in text:
        raise SystemExit('debian_tests.py: the control file has no %r to plant a fault on' % old)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text.replace(old, new, 1))


def restrict_uncommented(tests_dir):
    """restrict_uncommented: the control file without its comments, its
    first stanza asking for a restriction that exists."""
    path = os.path.join(tests_dir, 'control')
    with open(path, encoding='utf-8') as f:
        kept = [l for l in f.read().splitlines() if not l.startswith('#')]
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(kept) + '\n')
    rewrite(path, '\nDepends:', '\nRestrictions: allow-stderr\nDepends:')


def main():
    src = sys.argv[1]
    for p in problems_of(src):
        fail(p)

    # The checks see what they are for.
    plants = {
        'misspelt field': lambda d: rewrite(os.path.join(d, 'control'), '\nDepends:', '\nDepend:'),
        'unknown restriction': lambda d: rewrite(
            os.path.join(d, 'control'), '\nDepends:', '\n# planted\nRestrictions: not-a-restriction\nDepends:'),
        'missing script': lambda d: os.remove(os.path.join(d, 'window')),
        'test of no package built': lambda d: rewrite(os.path.join(d, 'control'), 'Depends: varnet-screensaver,',
                                                      'Depends: mate-screensaver,'),
        'restriction without a comment': restrict_uncommented,
    }
    with tempfile.TemporaryDirectory() as work:
        for name, edit in plants.items():
            if not problems_of(faulty_copy(src, work, name.replace(' ', '-'), edit)):
                fail('a copy with a %s passes the checks' % name)

    if failures:
        print('%d check(s) failed' % len(failures), file=sys.stderr)
        return 1
    print('all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
