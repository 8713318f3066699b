"""A Wayland client of the test's own, spoken on the wire protocol with no
library: the screen saver's tests make their virtual input with it, and
KWin's fake input (fake_input.py, run as the compositor's user)."""

import socket
import struct


class WireError(Exception):
    """The compositor refused the client, or went away."""


class Wire:
    """A Wayland client of the test's own, spoken on the wire: the registry,
    binding its globals, requests, and wl_display.sync for round trips."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2  # 1 is wl_display
        self.buffer = b''
        self.globals = {}
        self.registry = self.new_id()
        self.send(1, 1, self.uint(self.registry))  # wl_display.get_registry
        self.roundtrip()

    def bind(self, interface, version):
        if interface not in self.globals:
            raise WireError('the compositor offers no %s' % interface)
        name, _ = self.globals[interface]
        made = self.new_id()
        self.send(self.registry, 0, self.uint(name), self.string(interface), self.uint(version),
                  self.uint(made))  # wl_registry.bind
        return made

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    @staticmethod
    def uint(v):
        return struct.pack('<I', v & 0xffffffff)

    @staticmethod
    def fixed(v):
        return struct.pack('<i', int(round(v * 256)))

    @staticmethod
    def string(s):
        b = s.encode() + b'\0'
        return struct.pack('<I', len(b)) + b + b'\0' * (-len(b) % 4)

    def send(self, obj, opcode, *args, fds=()):
        """send: a request; FDS go beside it, as the protocol's fd arguments
        do, out of the message's body."""
        body = b''.join(args)
        message = struct.pack('<II', obj, ((8 + len(body)) << 16) | opcode) + body
        if fds:
            self.sock.sendmsg([message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, struct.pack('%di' % len(fds), *fds))])
        else:
            self.sock.sendall(message)

    def read(self):
        while True:
            if len(self.buffer) >= 8:
                obj, word = struct.unpack('<II', self.buffer[:8])
                size = word >> 16
                if len(self.buffer) >= size:
                    body, self.buffer = self.buffer[8:size], self.buffer[size:]
                    return obj, word & 0xffff, body
            data = self.sock.recv(65536)
            if not data:
                raise WireError('the compositor closed the test client\'s connection')
            self.buffer += data

    def roundtrip(self):
        callback = self.new_id()
        self.send(1, 0, self.uint(callback))  # wl_display.sync
        while True:
            obj, opcode, body = self.read()
            if obj == 1 and opcode == 0:
                raise WireError('protocol error %d on object %d: %r' % (struct.unpack('<II', body[:8])[::-1] +
                                                                      (body[12:],)))
            if obj == self.registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack('<II', body[:8])
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack('<I', body[8 + length + (-length % 4):][:4])[0]
                self.globals[interface] = (name, version)
            if obj == callback and opcode == 0:
                return

    def stop(self):
        self.sock.close()
