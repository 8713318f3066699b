#!/usr/bin/python3
"""What the X server's wire carries of a window manager's close, watched
through the RECORD extension, so that a close that did not end the program
can be told apart: the window manager never sent it, or it reached the
program and the program did not end on it.
    close_watch.py     (DISPLAY names the server)

It prints "ready" once the server records, then one line for each SendEvent
request of a WM_PROTOCOLS message asking WM_DELETE_WINDOW (which client
sent it, to which window), each such message delivered to a client, and
each key press the server delivers, with the server's time in ms; it runs
until it is killed.
"""

import ctypes
import select
import struct
import sys

# The core requests and events recorded.
GRAB_KEYBOARD, UNGRAB_KEYBOARD, GRAB_KEY, UNGRAB_KEY = 31, 32, 33, 34
SEND_EVENT, SET_INPUT_FOCUS, CHANGE_KEYBOARD_MAPPING = 25, 42, 100
KEY_PRESS, FOCUS_IN, FOCUS_OUT, CLIENT_MESSAGE, MAPPING_NOTIFY = 2, 9, 10, 33, 34
ALL_CLIENTS = 3          # XRecordAllClients
FROM_SERVER, FROM_CLIENT, START_OF_DATA = 0, 1, 4  # categories of intercepted data


class Range8(ctypes.Structure):
    _fields_ = [('first', ctypes.c_ubyte), ('last', ctypes.c_ubyte)]


class Range16(ctypes.Structure):
    _fields_ = [('first', ctypes.c_ushort), ('last', ctypes.c_ushort)]


class ExtRange(ctypes.Structure):
    _fields_ = [('ext_major', Range8), ('ext_minor', Range16)]


class Range(ctypes.Structure):
    _fields_ = [('core_requests', Range8), ('core_replies', Range8), ('ext_requests', ExtRange),
                ('ext_replies', ExtRange), ('delivered_events', Range8), ('device_events', Range8),
                ('errors', Range8), ('client_started', ctypes.c_int), ('client_died', ctypes.c_int)]


class Intercept(ctypes.Structure):
    _fields_ = [('id_base', ctypes.c_ulong), ('server_time', ctypes.c_ulong), ('client_seq', ctypes.c_ulong),
                ('category', ctypes.c_int), ('client_swapped', ctypes.c_int),
                ('data', ctypes.POINTER(ctypes.c_ubyte)), ('data_len', ctypes.c_ulong)]


Callback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(Intercept))


def main():
    x11 = ctypes.CDLL('libX11.so.6')
    tst = ctypes.CDLL('libXtst.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    tst.XRecordQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    tst.XRecordAllocRange.restype = ctypes.POINTER(Range)
    tst.XRecordCreateContext.restype = ctypes.c_ulong
    tst.XRecordCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int,
                                         ctypes.POINTER(ctypes.POINTER(Range)), ctypes.c_int]
    tst.XRecordEnableContextAsync.argtypes = [ctypes.c_void_p, ctypes.c_ulong, Callback, ctypes.c_void_p]
    tst.XRecordProcessReplies.argtypes = [ctypes.c_void_p]
    tst.XRecordFreeData.argtypes = [ctypes.POINTER(Intercept)]

    control, data = x11.XOpenDisplay(None), x11.XOpenDisplay(None)
    if not control or not data:
        print('close_watch: cannot open the display', file=sys.stderr)
        return 1
    major, minor = ctypes.c_int(), ctypes.c_int()
    if not tst.XRecordQueryVersion(control, ctypes.byref(major), ctypes.byref(minor)):
        print('close_watch: the server has no RECORD extension', file=sys.stderr)
        return 1
    protocols = x11.XInternAtom(control, b'WM_PROTOCOLS', 0)
    delete = x11.XInternAtom(control, b'WM_DELETE_WINDOW', 0)

    def message(event):
        """The window of a WM_PROTOCOLS message asking WM_DELETE_WINDOW, or None."""
        code, _, _, window, kind, what = struct.unpack('<BBHIII', event[:16])
        if code & 0x7f == CLIENT_MESSAGE and kind == protocols and what == delete:
            return window
        return None

    def request(client, raw):
        """A line for a request that moves the keyboard's grabs, its focus or
        its map, or sends a close; None for any other."""
        code = raw[0]
        if code == SEND_EVENT and len(raw) >= 44:
            window = message(raw[12:44])
            if window is not None:
                return 'client 0x%x sends WM_DELETE_WINDOW to window 0x%x' % (client, window)
        elif code == GRAB_KEY and len(raw) >= 12:
            return 'client 0x%x grabs keys on window 0x%x' % (client, struct.unpack('<I', raw[4:8])[0])
        elif code == UNGRAB_KEY and len(raw) >= 8:
            return 'client 0x%x ungrabs keys on window 0x%x' % (client, struct.unpack('<I', raw[4:8])[0])
        elif code in (GRAB_KEYBOARD, UNGRAB_KEYBOARD):
            return 'client 0x%x %s the keyboard' % (client, 'grabs' if code == GRAB_KEYBOARD else 'ungrabs')
        elif code == SET_INPUT_FOCUS and len(raw) >= 8:
            return 'client 0x%x sets the focus to window 0x%x' % (client, struct.unpack('<I', raw[4:8])[0])
        elif code == CHANGE_KEYBOARD_MAPPING:
            return 'client 0x%x changes the keyboard map' % client
        return None

    def event(client, raw):
        """A line for a key press, a focus change or a close delivered to a
        client; None for any other event."""
        code = raw[0] & 0x7f
        if code == KEY_PRESS:
            key, _, _, _, window = struct.unpack('<BHIII', raw[1:16])
            state = struct.unpack('<H', raw[28:30])[0]
            return 'key %d pressed, state 0x%x, delivered to client 0x%x in window 0x%x' % (key, state, client, window)
        if code in (FOCUS_IN, FOCUS_OUT):
            mode, window = raw[1], struct.unpack('<I', raw[4:8])[0]
            return '%s, detail %d, window 0x%x, to client 0x%x' % (
                'FocusIn' if code == FOCUS_IN else 'FocusOut', mode, window, client)
        if code == MAPPING_NOTIFY:
            return 'MappingNotify (request %d) to client 0x%x' % (raw[4], client)
        window = message(raw)
        if window is not None:
            return 'WM_DELETE_WINDOW delivered to client 0x%x in window 0x%x' % (client, window)
        return None

    # A run of the same line (a window manager grabs each of its bindings
    # with every lock key's combination) is printed once, with its count.
    pending = {'line': None, 'ms': 0, 'count': 0}

    def flush():
        if pending['line']:
            times = ' (%d times)' % pending['count'] if pending['count'] > 1 else ''
            print('%d ms: %s%s' % (pending['ms'], pending['line'], times), flush=True)
        pending['line'] = None

    def say(ms, line):
        if line == pending['line']:
            pending['count'] += 1
            return
        flush()
        if line == 'ready':
            print(line, flush=True)
        else:
            pending.update(line=line, ms=ms, count=1)

    def seen(_, intercept):
        d = intercept.contents
        raw = bytes(d.data[:d.data_len * 4]) if d.data else b''
        line = None
        if d.category == START_OF_DATA:
            line = 'ready'
        elif d.category == FROM_CLIENT and raw:
            line = request(d.id_base, raw)
        elif d.category == FROM_SERVER and len(raw) >= 32:
            line = event(d.id_base, raw)
        if line:
            say(d.server_time, line)
        tst.XRecordFreeData(intercept)
    callback = Callback(seen)
    # The requests and events above, and no others copied to us.
    kinds = [('core_requests', SEND_EVENT), ('core_requests', (GRAB_KEYBOARD, UNGRAB_KEY)),
             ('core_requests', SET_INPUT_FOCUS), ('core_requests', CHANGE_KEYBOARD_MAPPING),
             ('delivered_events', KEY_PRESS), ('delivered_events', (FOCUS_IN, FOCUS_OUT)),
             ('delivered_events', (CLIENT_MESSAGE, MAPPING_NOTIFY))]
    spans = (ctypes.POINTER(Range) * len(kinds))()
    for i, (field, codes) in enumerate(kinds):
        spans[i] = tst.XRecordAllocRange()
        first, last = codes if isinstance(codes, tuple) else (codes, codes)
        setattr(spans[i].contents, field, Range8(first, last))
    clients = ctypes.c_ulong(ALL_CLIENTS)
    context = tst.XRecordCreateContext(control, 0, ctypes.byref(clients), 1, spans, len(kinds))
    x11.XSync(control, 0)
    if not tst.XRecordEnableContextAsync(data, context, callback, None):
        print('close_watch: the server refused to record', file=sys.stderr)
        return 1
    # The data connection carries the records alone from now on: the
    # first, the start of the data, says that the server records.
    x11.XFlush(data)
    fd = x11.XConnectionNumber(data)
    while True:
        if not select.select([fd], [], [], 0.05)[0]:
            flush()
        x11.XPending(data)
        tst.XRecordProcessReplies(data)


if __name__ == '__main__':
    sys.exit(main())
