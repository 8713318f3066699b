#!/usr/bin/python3
"""KWin's whole workspace as its screenshot interface on the session bus
gives it (org.kde.KWin.ScreenShot2, CaptureWorkspace: the pixels come raw
through a pipe, their size and layout in the reply), written as a binary
PPM. KWin offers no wlr-screencopy, so grim cannot take it. Run as the
compositor's user, on its session bus (DBUS_SESSION_BUS_ADDRESS):
    kwin_screenshot.py PATH
It ends with 3 where KWin has no such interface (it composites without
OpenGL, as Plasma 6's KWin does on a machine with no render node: the
interface is its screenshot effect's, which needs OpenGL).
"""

import os
import sys
import threading

import gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402
from PIL import Image  # noqa: E402

kLimitMs = 10000
# QImage's formats that KWin hands out, as Python's imaging library reads
# their bytes: 32 bits a pixel, blue first (Format_RGB32, Format_ARGB32,
# and premultiplied) or red first (Format_RGBX8888, RGBA8888, premultiplied).
kRawModes = {4: 'BGRX', 5: 'BGRX', 6: 'BGRX', 16: 'RGBX', 17: 'RGBX', 18: 'RGBX'}


def main():
    if len(sys.argv) != 2:
        print('usage: %s PATH' % sys.argv[0], file=sys.stderr)
        return 2
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write_end)
    os.close(write_end)
    # KWin writes the pixels once it has replied; they are read meanwhile, so
    # that a full pipe holds up neither side.
    chunks = []

    def drain():
        while True:
            data = os.read(read_end, 1 << 20)
            if not data:
                return
            chunks.append(data)
    reader = threading.Thread(target=drain)
    reader.start()
    try:
        try:
            reply, _ = bus.call_with_unix_fd_list_sync(
                'org.kde.KWin', '/org/kde/KWin/ScreenShot2', 'org.kde.KWin.ScreenShot2', 'CaptureWorkspace',
                GLib.Variant('(a{sv}h)', ({'native-resolution': GLib.Variant('b', True)}, index)),
                GLib.VariantType('(a{sv})'), Gio.DBusCallFlags.NONE, kLimitMs, fds, None)
        except GLib.Error as e:
            print('KWin\'s screenshot: %s' % e.message, file=sys.stderr)
            return 3 if 'UnknownObject' in e.message or 'UnknownMethod' in e.message else 1
    finally:
        # The list's copy of the pipe's end closed: the reader sees its end
        # once KWin has closed its own.
        for fd in fds.steal_fds():
            os.close(fd)
    reader.join(kLimitMs / 1000.0)
    os.close(read_end)
    if reader.is_alive():
        print('KWin did not finish writing the screenshot', file=sys.stderr)
        return 1
    results = reply.unpack()[0]
    width, height, stride, form = (results.get(k) for k in ('width', 'height', 'stride', 'format'))
    data = b''.join(chunks)
    if form not in kRawModes or None in (width, height, stride) or len(data) < stride * height:
        print('KWin\'s screenshot: %r with %d bytes, not a 32-bit picture of its size' % (results, len(data)),
              file=sys.stderr)
        return 1
    image = Image.frombuffer('RGB', (width, height), data, 'raw', kRawModes[form], stride, 1)
    image.save(sys.argv[1], 'PPM')
    return 0


if __name__ == '__main__':
    sys.exit(main())
