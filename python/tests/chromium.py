"""Debian's headless Chromium driven over its DevTools pipe (fds 3 and 4, NUL-terminated JSON):
no downloaded browser and no driver package."""
import json
import os
import select
import shutil
import subprocess
import time

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--hide-scrollbars", "--remote-debugging-pipe"]


class PageError(AssertionError):
    pass


def program():
    return shutil.which("chromium")


class Browser:
    def __init__(self, user_data_dir):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # Chromium expects the pipe on fds 3 and 4 exactly: the shell puts it there and makes way.
        self.process = subprocess.Popen(
            ["bash", "-c", f'exec "$0" "$@" 3<&{to_browser_r} 4>&{from_browser_w}', program(), *FLAGS,
             f"--user-data-dir={user_data_dir}", "about:blank"],
            pass_fds=(to_browser_r, from_browser_w), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []  # (method, sessionId) of the events seen, for wait_event

    def _messages(self, end, what):
        """Each message from the browser until `end` (monotonic)."""
        while True:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                yield json.loads(raw)
            ready, _, _ = select.select([self.from_browser], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                raise PageError(f"{what}: nothing within the time allowed")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise PageError("the browser closed its pipe")
            self.buffer += chunk

    def call(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        for reply in self._messages(time.monotonic() + timeout, method):
            if "method" in reply:
                self.events.append((reply["method"], reply.get("sessionId")))
            elif reply.get("id") == self.next_id:
                if "error" in reply:
                    raise PageError(f"{method}: {reply['error']}")
                return reply["result"]

    def wait_event(self, method, session, timeout=30):
        if (method, session) in self.events:
            return
        for message in self._messages(time.monotonic() + timeout, method):
            if (message.get("method"), message.get("sessionId")) == (method, session):
                return
            if "method" in message:
                self.events.append((message["method"], message.get("sessionId")))

    def open(self, url, width=1280, height=1060):
        """A new tab showing `url`; returns its session."""
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, session)
        self.call("Page.enable", {}, session)
        self.events.clear()
        self.call("Page.navigate", {"url": url}, session)
        self.wait_event("Page.loadEventFired", session)
        return session

    def evaluate(self, session, expression, timeout=30):
        """The value of `expression` in the page, a promise awaited."""
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True, "returnByValue": True},
                           session, timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise PageError(f"page script failed: {details.get('exception', {}).get('description', details)}")
        return result["result"].get("value")

    def close(self):
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
