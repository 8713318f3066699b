#!/usr/bin/python3
"""Keys through KWin's fake input (org_kde_kwin_fake_input), which KWin
offers in place of a virtual keyboard: a client on the wire whose requests'
numbers are read from the protocol's XML as Debian ships it
(plasma-wayland-protocols). KWin hides the interface from a client whose
program it cannot read, as a client of another user's (root's) is, and
offers it only to the programs it trusts or to all where its permission
checks are off: this runs as the compositor's user, in its environment.
    fake_input.py KEY...     a press and release of each (Escape, a), in turn
    fake_input.py --globals  the compositor's globals, one "NAME VERSION" a line
Each request is followed by a round trip: KWin has handed the key on when
this ends.
"""

import os
import sys
import time
from xml.etree import ElementTree

from wire import Wire, WireError

kXml = '/usr/share/plasma-wayland-protocols/fake-input.xml'
kKeys = {'Escape': 1, 'a': 30}  # linux/input-event-codes.h: KEY_ESC, KEY_A
kPluginsS = 5  # how long KWin's plugins, which load after its socket is there, may take to offer theirs


class FakeInput(Wire):
    def __init__(self, path):
        Wire.__init__(self, path)
        interface = ElementTree.parse(kXml).find('interface[@name="org_kde_kwin_fake_input"]')
        self.opcode = {r.get('name'): n for n, r in enumerate(interface.findall('request'))}
        deadline = time.monotonic() + kPluginsS
        while 'org_kde_kwin_fake_input' not in self.globals and time.monotonic() < deadline:
            time.sleep(0.05)
            self.roundtrip()
        offered = self.globals.get('org_kde_kwin_fake_input', (0, 0))[1]
        if offered < 4:
            raise WireError('KWin offers org_kde_kwin_fake_input at version %d, not 4 with its keyboard_key'
                            % offered)
        self.fake = self.bind('org_kde_kwin_fake_input', 4)
        self.send(self.fake, self.opcode['authenticate'], self.string('wayland_test'),
                  self.string('the screen saver\'s tests'))
        self.roundtrip()

    def key(self, keysym):
        for state in (1, 0):
            self.send(self.fake, self.opcode['keyboard_key'], self.uint(kKeys[keysym]), self.uint(state))
            self.roundtrip()


def main():
    args = sys.argv[1:]
    if not args or any(a not in kKeys for a in args if a != '--globals'):
        print('usage: %s KEY... (of %s) | --globals' % (sys.argv[0], ', '.join(kKeys)), file=sys.stderr)
        return 2
    path = os.path.join(os.environ['XDG_RUNTIME_DIR'], os.environ['WAYLAND_DISPLAY'])
    try:
        if args == ['--globals']:
            wire = Wire(path)
            for name, (_, version) in sorted(wire.globals.items()):
                print(name, version)
            return 0
        fake = FakeInput(path)
        for keysym in args:
            fake.key(keysym)
    except (WireError, OSError) as e:
        print('fake_input.py: %s' % e, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
