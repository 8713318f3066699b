#!/usr/bin/python3
"""The resources of varnet.exe or varnet.scr, read with icoutils' wrestool
as Explorer and Windows read them: the icon holds the committed icons of
data/icons pixel for pixel, in each of their sizes; the version resource
gives the version of the newest entry of debian/changelog as the file's and
the product's, and the file's own name as its original one; the manifest
says the program handles the screen's pixel density itself (per monitor)
and asks for no elevation. A screen saver also has the description that
Windows' list of screen savers shows (string 1, "varnet") and its settings
box (dialog 2003).
    resources_check.py VARNET.exe|VARNET.scr SOURCE_TREE
"""

import glob
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from PIL import Image

kIconSizes = (48, 64, 128, 256)
kAsmV3 = '{urn:schemas-microsoft-com:asm.v3}'
kDpi2005 = '{http://schemas.microsoft.com/SMI/2005/WindowsSettings}'
kDpi2016 = '{http://schemas.microsoft.com/SMI/2016/WindowsSettings}'


def resource(exe, kind):
    """resource: the raw bytes of the first resource of a type (a number)."""
    return subprocess.run(['wrestool', '-x', '--raw', '-t', str(kind), exe], capture_output=True,
                          check=True).stdout


def named_resource(exe, kind, name):
    """named_resource: the raw bytes of one resource, by type and name (numbers);
    empty where there is none."""
    return subprocess.run(['wrestool', '-x', '--raw', '-t', str(kind), '-n', str(name), exe],
                          capture_output=True).stdout


def string_of(exe, number):
    """string_of: one string of the string table: block number / 16 + 1 holds
    sixteen strings, each its length in UTF-16 units, then the units."""
    data = named_resource(exe, 6, number // 16 + 1)
    pos = 0
    for index in range(16):
        if pos + 2 > len(data):
            return None
        length = int.from_bytes(data[pos:pos + 2], 'little')
        if index == number % 16:
            return data[pos + 2:pos + 2 + 2 * length].decode('utf-16-le')
        pos += 2 + 2 * length
    return None


def version_strings(data):
    """version_strings: the name/value pairs of a VS_VERSION_INFO block's
    StringFileInfo, walked by its own length fields (UTF-16 strings)."""
    out = {}

    def walk(pos, end, depth):
        while pos + 6 <= end:
            length = int.from_bytes(data[pos:pos + 2], 'little')
            value_length = int.from_bytes(data[pos + 2:pos + 4], 'little')
            kind = int.from_bytes(data[pos + 4:pos + 6], 'little')
            if length == 0:
                break
            key_end = pos + 6
            while data[key_end:key_end + 2] != b'\0\0':
                key_end += 2
            key = data[pos + 6:key_end].decode('utf-16-le')
            value_pos = (key_end + 2 + 3) & ~3
            if kind == 1 and depth == 3:
                value = data[value_pos:value_pos + 2 * value_length].decode('utf-16-le').rstrip('\0')
                out[key] = value
                child = end  # a string has no children
            else:
                child = value_pos + (value_length if kind == 0 else 2 * value_length)
                child = (child + 3) & ~3
            if child < pos + length:
                walk(child, pos + length, depth + 1)
            pos = (pos + length + 3) & ~3

    walk(0, len(data), 0)
    return out


def main():
    exe, top = sys.argv[1], sys.argv[2]
    problems = []

    # The icon: every committed size, the same pixels.
    with tempfile.TemporaryDirectory() as work:
        ico = os.path.join(work, 'varnet.ico')
        with open(ico, 'wb') as f:
            f.write(subprocess.run(['wrestool', '-x', '-t', '14', exe], capture_output=True, check=True).stdout)
        subprocess.run(['icotool', '-x', '-o', work, ico], check=True)
        found = {}
        for path in glob.glob(os.path.join(work, '*.png')):
            image = Image.open(path).convert('RGBA')
            found[image.size[0]] = image
        for size in kIconSizes:
            want = Image.open(os.path.join(top, 'data', 'icons', 'hicolor', '%dx%d' % (size, size), 'apps',
                                           'varnet.png')).convert('RGBA')
            if size not in found:
                problems.append('the icon has no %dx%d image (it has %s)' % (size, size, sorted(found)))
            elif found[size].tobytes() != want.tobytes():
                problems.append('the icon\'s %dx%d image is not data/icons\' pixel for pixel' % (size, size))

    # The version of the changelog's first entry ("varnet (VERSION) ..."),
    # less any epoch and Debian revision.
    with open(os.path.join(top, 'debian', 'changelog')) as f:
        first = f.readline()
    version = first[first.index('(') + 1:first.index(')')].split(':')[-1]
    if '-' in version:
        version = version.rsplit('-', 1)[0]
    strings = version_strings(resource(exe, 16))
    for key in ('FileVersion', 'ProductVersion'):
        if strings.get(key) != version:
            problems.append('%s is %r, not the changelog\'s %r' % (key, strings.get(key), version))
    if strings.get('OriginalFilename') != os.path.basename(exe) or strings.get('ProductName') != 'varnet':
        problems.append('the version resource names %r, %r' % (strings.get('OriginalFilename'),
                                                                strings.get('ProductName')))

    # The manifest: its own pixel density, per monitor; no elevation.
    manifest = ET.fromstring(resource(exe, 24))
    aware = manifest.find('%sapplication/%swindowsSettings/%sdpiAware' % (kAsmV3, kAsmV3, kDpi2005))
    awareness = manifest.find('%sapplication/%swindowsSettings/%sdpiAwareness' % (kAsmV3, kAsmV3, kDpi2016))
    if aware is None or aware.text.strip().lower() != 'true/pm':
        problems.append('the manifest does not say dpiAware true/pm')
    if awareness is None or awareness.text.split(',')[0].strip() != 'PerMonitorV2':
        problems.append('the manifest does not say dpiAwareness PerMonitorV2 first')
    level = manifest.find('%strustInfo/%ssecurity/%srequestedPrivileges/%srequestedExecutionLevel' %
                          (kAsmV3, kAsmV3, kAsmV3, kAsmV3))
    if level is None or level.get('level') != 'asInvoker':
        problems.append('the manifest does not ask to run as the invoker')

    # The screen saver's description and settings box.
    saver = exe.lower().endswith('.scr')
    if saver:
        if string_of(exe, 1) != 'varnet':
            problems.append('string 1, the description, is %r, not \'varnet\'' % string_of(exe, 1))
        if not named_resource(exe, 5, 2003):
            problems.append('there is no settings box, dialog 2003')

    for p in problems:
        print('FAIL: %s: %s' % (exe, p), file=sys.stderr)
    if problems:
        return 1
    print('resources: the icon in %s, version %s, per-monitor DPI-aware, as the invoker%s' %
          (', '.join('%d' % s for s in kIconSizes), version,
           '; the description "varnet" and the settings box' if saver else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main())
