#!/usr/bin/python3
"""A small WebDriver BiDi client for the page's tests in Firefox ESR.

Firefox started with --remote-debugging-port serves WebDriver BiDi on a
WebSocket at ws://127.0.0.1:PORT/session. start_firefox() starts it on a
fresh profile of its own (port 0: it picks a free one and writes it to
WebDriverBiDiServer.json in the profile), Client speaks the protocol
(commands and their answers by id, events kept in order as they arrive), and
stop_firefox() ends the browser's whole process group and removes the
profile. Only Debian's python3-websocket is needed.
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

# Preferences of the fresh profile: no first-run or default-browser pages, no
# updates, no telemetry, and none of the services that reach the network of
# their own accord (remote settings and experiments, safe browsing lists,
# captive-portal and connectivity probes, search and add-on updates, region
# and location look-ups). remote.prefs.recommended adds the remote agent's
# own set once it starts; these hold from the first moment.
kProfilePrefs = [
    ('browser.shell.checkDefaultBrowser', False),
    ('browser.startup.homepage_override.mstone', 'ignore'),
    ('browser.startup.page', 0),
    ('browser.aboutwelcome.enabled', False),
    ('startup.homepage_welcome_url', 'about:blank'),
    ('startup.homepage_welcome_url.additional', ''),
    ('datareporting.policy.dataSubmissionEnabled', False),
    ('datareporting.healthreport.uploadEnabled', False),
    ('toolkit.telemetry.reportingpolicy.firstRun', False),
    ('toolkit.telemetry.enabled', False),
    ('toolkit.telemetry.unified', False),
    ('toolkit.telemetry.server', ''),
    ('app.update.disabledForTesting', True),
    ('app.update.auto', False),
    ('app.normandy.enabled', False),
    ('app.normandy.api_url', ''),
    ('app.shield.optoutstudies.enabled', False),
    ('messaging-system.rsexperimentloader.enabled', False),
    ('services.settings.server', 'data:,#remote-settings-dummy/v1'),
    ('browser.safebrowsing.malware.enabled', False),
    ('browser.safebrowsing.phishing.enabled', False),
    ('browser.safebrowsing.downloads.enabled', False),
    ('browser.safebrowsing.blockedURIs.enabled', False),
    ('browser.safebrowsing.update.enabled', False),
    ('browser.safebrowsing.provider.mozilla.updateURL', ''),
    ('browser.safebrowsing.provider.google4.updateURL', ''),
    ('network.captive-portal-service.enabled', False),
    ('network.connectivity-service.enabled', False),
    ('network.dns.disablePrefetch', True),
    ('network.prefetch-next', False),
    ('network.http.speculative-parallel-limit', 0),
    ('browser.search.update', False),
    ('browser.region.network.url', ''),
    ('browser.region.update.enabled', False),
    ('geo.provider.network.url', ''),
    ('extensions.update.enabled', False),
    ('extensions.getAddons.cache.enabled', False),
    ('extensions.blocklist.enabled', False),
    ('extensions.systemAddon.update.enabled', False),
    ('media.gmp-manager.url', ''),
    ('browser.newtabpage.enabled', False),
    ('browser.newtabpage.activity-stream.feeds.system.topstories', False),
    ('browser.newtabpage.activity-stream.feeds.snippets', False),
    ('browser.topsites.contile.enabled', False),
    ('browser.ping-centre.telemetry', False),
    ('browser.translations.enable', False),
    ('browser.ml.enable', False),
    ('remote.prefs.recommended', True),
]

kStartSeconds = 90    # Firefox's start on a loaded machine, until BiDi listens
kCommandSeconds = 120  # one command's answer (a navigation that loads the page)


def write_profile(folder):
    """write_profile: the profile's user.js from kProfilePrefs."""
    with open(os.path.join(folder, 'user.js'), 'w') as out:
        for name, value in kProfilePrefs:
            out.write('user_pref(%s, %s);\n' % (json.dumps(name), json.dumps(value)))


def start_firefox(binary='firefox-esr'):
    """start_firefox: Firefox on a fresh profile, its BiDi port read from the
    profile once it listens. Returns (process, profile folder, port, log path).
    The browser is the leader of a process group of its own, so that its
    content processes end with it."""
    profile = tempfile.mkdtemp(prefix='varnet-firefox-')
    write_profile(profile)
    log_path = os.path.join(profile, 'firefox.log')
    log = open(log_path, 'w')
    # Firefox's own switch against connections beyond this machine; with it
    # the remote settings server of the profile is taken, a dummy one that
    # makes the browser skip its syncs, which would otherwise look the real
    # server up whatever the profile says.
    env = dict(os.environ, MOZ_DISABLE_NONLOCAL_CONNECTIONS='1')
    process = subprocess.Popen(
        [binary, '--remote-debugging-port', '0', '-profile', profile, '-no-remote', '-new-instance', 'about:blank'],
        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env, start_new_session=True)
    log.close()
    server = os.path.join(profile, 'WebDriverBiDiServer.json')
    deadline = time.monotonic() + kStartSeconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            stop_firefox(process, None)
            text = read_log(log_path)
            shutil.rmtree(profile, ignore_errors=True)
            raise RuntimeError('Firefox exited with status %d before it listened:\n%s' % (process.returncode, text))
        try:
            with open(server) as f:
                port = int(json.load(f)['ws_port'])
            return process, profile, port, log_path
        except (OSError, ValueError, KeyError):
            time.sleep(0.1)
    text = read_log(log_path)
    stop_firefox(process, profile)
    raise RuntimeError('Firefox did not listen for WebDriver BiDi within %d s:\n%s' % (kStartSeconds, text))


def read_log(path, limit=4000):
    """read_log: the end of the browser's own output, for a failure message."""
    try:
        with open(path, errors='replace') as f:
            return f.read()[-limit:]
    except OSError:
        return ''


def stop_firefox(process, profile):
    """stop_firefox: ends the browser's process group (asked first, then
    forced) and removes its profile."""
    if process is not None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            pass
        # Content processes may outlive their parent for a moment.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
    if profile is not None:
        shutil.rmtree(profile, ignore_errors=True)


class BidiError(RuntimeError):
    pass


class Client:
    """Client: one WebDriver BiDi session over one WebSocket."""

    def __init__(self, port):
        # Firefox refuses a WebSocket handshake that carries an Origin header.
        self.ws = websocket.create_connection('ws://127.0.0.1:%d/session' % port,
                                              suppress_origin=True, timeout=kCommandSeconds)
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            self.ws.close()
        except (OSError, websocket.WebSocketException):
            pass

    def receive(self):
        """receive: the next message, events kept in self.events."""
        message = json.loads(self.ws.recv())
        if message.get('type') == 'event':
            self.events.append(message)
        return message

    def command(self, method, params=None):
        """command: sends a command and waits for its own answer."""
        self.next_id += 1
        wanted = self.next_id
        self.ws.send(json.dumps({'id': wanted, 'method': method, 'params': params or {}}))
        while True:
            message = self.receive()
            if message.get('id') != wanted:
                continue
            if message.get('type') == 'error':
                raise BidiError('%s: %s: %s' % (method, message.get('error'), message.get('message')))
            return message['result']

    def pump(self, seconds):
        """pump: takes in the events that arrive within the next seconds."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            self.ws.settimeout(left)
            try:
                self.receive()
            except websocket.WebSocketTimeoutException:
                return
            finally:
                self.ws.settimeout(kCommandSeconds)

    def new_session(self):
        return self.command('session.new', {'capabilities': {}})

    def subscribe(self, events):
        return self.command('session.subscribe', {'events': events})

    def top_context(self):
        """top_context: the browsing context of the first top-level tab."""
        tree = self.command('browsingContext.getTree', {'maxDepth': 0})
        return tree['contexts'][0]['context']

    def navigate(self, context, url):
        return self.command('browsingContext.navigate', {'context': context, 'url': url, 'wait': 'complete'})

    def evaluate(self, context, expression):
        """evaluate: the JSON value of an expression evaluated in the page,
        or of the promise's result where it is a promise (JSON.stringify
        there, so that objects come back whole)."""
        result = self.command('script.evaluate', {
            'expression': 'Promise.resolve((' + expression + ')).then(function (v) { return JSON.stringify(v); })',
            'target': {'context': context}, 'awaitPromise': True})
        if result.get('type') != 'success':
            details = result.get('exceptionDetails', {})
            raise BidiError('%s threw: %s' % (expression, details.get('text')))
        value = result['result']
        if value.get('type') != 'string':
            raise BidiError('%s gave no JSON value (%s)' % (expression, value.get('type')))
        return json.loads(value['value'])

    def add_preload_script(self, function_declaration):
        """add_preload_script: a function run in every new document before
        the document's own scripts."""
        return self.command('script.addPreloadScript', {'functionDeclaration': function_declaration})

    def screenshot(self, context):
        """screenshot: the viewport as PNG bytes."""
        result = self.command('browsingContext.captureScreenshot', {'context': context})
        return base64.b64decode(result['data'])

    def press_key(self, context, key):
        """press_key: a key pressed and released through the browser's input."""
        return self.command('input.performActions', {'context': context, 'actions': [{
            'type': 'key', 'id': 'keyboard',
            'actions': [{'type': 'keyDown', 'value': key}, {'type': 'keyUp', 'value': key}]}]})

    def console_errors(self):
        """console_errors: the log entries of level error seen so far, each
        as the browser gave it (type, text, timestamp in ms since 1970, and
        stackTrace where it has one)."""
        return [event['params'] for event in self.events
                if event.get('method') == 'log.entryAdded' and event['params'].get('level') == 'error']
