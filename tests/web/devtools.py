#!/usr/bin/python3
"""A small DevTools-protocol client for the page's tests in Chromium's
headless shell.

Browser starts the shell on a fresh profile with --remote-debugging-port=0
(it picks a free port and writes it, with the browser's WebSocket path, to
DevToolsActivePort in the profile), connects to the browser's WebSocket and
attaches to a page target in flat mode, so that one socket carries the
browser's and the page's commands. send() waits for a command's answer by
its id; every event that arrives meanwhile is kept in order. The page's
console messages, thrown exceptions and log entries (which carry the CSP
violations) are gathered into Browser.problems as they arrive. close() kills
the browser's whole process group and removes the profile, and the with
statement makes sure that happens on any failure too. Only Debian's
python3-websocket is needed.
"""

import base64
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

import websocket

BINARY = '/usr/bin/chromium-headless-shell'

# The shell's switches: WebGL on the software rasterizer (the machines have
# no GPU), and none of the services that reach the network by themselves.
kSwitches = [
    '--headless',
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--no-default-browser-check',
    '--remote-debugging-port=0',
]

kStartSeconds = 60     # the shell's start on a loaded machine, until it listens
kCommandSeconds = 60   # one command's answer

# The console API calls that count as a problem of the page.
kConsoleProblems = ('error', 'assert')


class ProtocolError(RuntimeError):
    """A command that the browser answered with an error."""


class Browser:
    """The headless shell on a fresh profile, one page target attached.

    Use as `with Browser() as b:`; b.session is the page's session id,
    b.events every event in order of arrival as (method, params, session),
    b.problems the page's console errors, exceptions and error log entries
    as short texts."""

    def __init__(self, extra_switches=(), width=800, height=600):
        self.profile = tempfile.mkdtemp(prefix='varnet-chromium-')
        self.process = None
        self.ws = None
        self.next_id = 0
        self.events = []
        self.problems = []
        self.console = []
        self.session = None
        self.target = None
        try:
            self._start(list(extra_switches), width, height)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start(self, extra, width, height):
        switches = kSwitches + ['--user-data-dir=' + self.profile, '--window-size=%d,%d' % (width, height)] + extra
        if os.geteuid() == 0:
            switches.append('--no-sandbox')  # the sandbox refuses to start as root
        self.log_path = os.path.join(self.profile, 'chromium.log')
        with open(self.log_path, 'w') as log:
            self.process = subprocess.Popen([BINARY] + switches + ['about:blank'], stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        port_file = os.path.join(self.profile, 'DevToolsActivePort')
        deadline = time.monotonic() + kStartSeconds
        lines = []
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError('the shell exited with status %d before it listened:\n%s'
                                   % (self.process.returncode, self.read_log()))
            try:
                with open(port_file) as f:
                    lines = f.read().split('\n')
            except OSError:
                lines = []
            if len(lines) >= 2 and lines[0].strip() and lines[1].strip():
                break
            time.sleep(0.05)
        else:
            raise RuntimeError('the shell did not listen within %d s:\n%s' % (kStartSeconds, self.read_log()))
        self.port = int(lines[0])
        self.ws = websocket.create_connection('ws://127.0.0.1:%d%s' % (self.port, lines[1].strip()),
                                              timeout=kCommandSeconds, suppress_origin=True)
        self.target = self.page_target()
        self.session = self.send('Target.attachToTarget', {'targetId': self.target, 'flatten': True},
                                 session=None)['sessionId']
        for domain in ('Page', 'Runtime', 'Log'):
            self.send(domain + '.enable')

    def page_target(self):
        """page_target: the id of the page the shell opened, waiting for it."""
        deadline = time.monotonic() + kStartSeconds
        while time.monotonic() < deadline:
            targets = self.send('Target.getTargets', session=None)['targetInfos']
            pages = [t['targetId'] for t in targets if t['type'] == 'page']
            if pages:
                return pages[0]
            time.sleep(0.1)
        raise RuntimeError('the shell opened no page')

    def read_log(self, limit=4000):
        """read_log: the end of the shell's own output, for a failure message."""
        try:
            with open(self.log_path, errors='replace') as f:
                return f.read()[-limit:]
        except (OSError, AttributeError):
            return ''

    def close(self):
        """close: the socket closed, the browser's process group killed and
        waited for, the profile removed."""
        if self.ws is not None:
            try:
                self.ws.close()
            except Exception:
                pass
            self.ws = None
        if self.process is not None:
            if self.process.poll() is None:
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self.process.wait()
            # The group's other processes (renderer, GPU) die with the kill;
            # none may be left once the leader is reaped.
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process = None
        shutil.rmtree(self.profile, ignore_errors=True)

    # The protocol: one message a command, its answer by id.

    def _receive(self, timeout):
        """_receive: one message within timeout seconds, or None; an event
        is kept (and sorted into problems) before it is returned."""
        self.ws.settimeout(max(timeout, 0.001))
        try:
            text = self.ws.recv()
        except websocket.WebSocketTimeoutException:
            return None
        message = json.loads(text)
        if 'method' in message:
            self._note(message['method'], message.get('params', {}), message.get('sessionId'))
        return message

    def _note(self, method, params, session):
        self.events.append((method, params, session))
        if method == 'Runtime.consoleAPICalled':
            text = ' '.join(str(a.get('value', a.get('description', a.get('type')))) for a in params.get('args', []))
            self.console.append((params.get('type'), text))
            if params.get('type') in kConsoleProblems:
                self.problems.append('console.%s: %s' % (params.get('type'), text))
        elif method == 'Runtime.exceptionThrown':
            details = params.get('exceptionDetails', {})
            exception = details.get('exception', {})
            self.problems.append('exception: %s %s' % (details.get('text', ''), exception.get('description', '')))
        elif method == 'Log.entryAdded':
            entry = params.get('entry', {})
            self.console.append((entry.get('level'), entry.get('text')))
            if entry.get('level') == 'error' or entry.get('source') == 'security':
                self.problems.append('log %s/%s: %s' % (entry.get('source'), entry.get('level'), entry.get('text')))

    def send(self, method, params=None, session='page', timeout=kCommandSeconds):
        """send: the command to the page's session (session='page'), to the
        browser (None) or to another session id; returns its result, raises
        ProtocolError for an error answer."""
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session == 'page':
            session = self.session
        if session is not None:
            message['sessionId'] = session
        self.ws.send(json.dumps(message))
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError('no answer to %s within %d s' % (method, timeout))
            answer = self._receive(left)
            if answer is not None and answer.get('id') == self.next_id:
                if 'error' in answer:
                    raise ProtocolError('%s: %s' % (method, answer['error']))
                return answer.get('result', {})

    def pump(self, seconds):
        """pump: keeps receiving events for the given time."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            self._receive(left)

    def wait_event(self, method, seconds, since=0):
        """wait_event: the params of the first event METHOD among events[since:],
        waiting for it up to the given time; None if none came."""
        deadline = time.monotonic() + seconds
        while True:
            for name, params, _ in self.events[since:]:
                if name == method:
                    return params
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self._receive(min(left, 0.5))

    def evaluate(self, expression, await_promise=False):
        """evaluate: the value of a JavaScript expression in the page (by
        value); an exception in it raises ProtocolError with its text."""
        result = self.send('Runtime.evaluate', {'expression': expression, 'returnByValue': True,
                                                'awaitPromise': await_promise})
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            raise ProtocolError('%s threw: %s' % (expression[:80], details.get('exception', {}).get(
                'description', details.get('text'))))
        return result['result'].get('value')

    def wait_for(self, expression, seconds, poll=0.2):
        """wait_for: polls the expression until it is truthy; returns its
        last value (falsy if the time ran out)."""
        deadline = time.monotonic() + seconds
        while True:
            value = self.evaluate(expression)
            if value or time.monotonic() >= deadline:
                return value
            self.pump(poll)

    def navigate(self, url, seconds=kCommandSeconds):
        """navigate: loads url and waits for its load event."""
        since = len(self.events)
        result = self.send('Page.navigate', {'url': url})
        if result.get('errorText'):
            raise RuntimeError('navigating to %s: %s' % (url, result['errorText']))
        if self.wait_event('Page.loadEventFired', seconds, since) is None:
            raise TimeoutError('%s did not load within %d s' % (url, seconds))

    def screenshot(self):
        """screenshot: the page as the compositor shows it, PNG bytes."""
        return base64.b64decode(self.send('Page.captureScreenshot', {'format': 'png'})['data'])

    def key(self, key, code, vk, text=None, modifiers=0):
        """key: a key pressed and released as a real keyboard sends it; a
        key that types a character carries its text."""
        down = {'type': 'keyDown' if text else 'rawKeyDown', 'key': key, 'code': code,
                'windowsVirtualKeyCode': vk, 'nativeVirtualKeyCode': vk, 'modifiers': modifiers}
        if text:
            down['text'] = text
            down['unmodifiedText'] = text
        self.send('Input.dispatchKeyEvent', down)
        self.send('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': key, 'code': code,
                                             'windowsVirtualKeyCode': vk, 'nativeVirtualKeyCode': vk,
                                             'modifiers': modifiers})

    def mouse(self, kind, x, y, button='none', clicks=0):
        """mouse: one mouse event at (x, y) in CSS pixels."""
        self.send('Input.dispatchMouseEvent', {'type': kind, 'x': x, 'y': y, 'button': button,
                                               'clickCount': clicks})
