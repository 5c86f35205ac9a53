"""A small WebDriver client (standard library only) for the launcher's window tests.

Every request has a client timeout; the driver and what it starts are stopped by pid.
"""
import base64
import json
import os
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request

W3C_ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def children_of(pid):
    """Pids whose parent is pid (read from /proc)."""
    out = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        if ppid == pid:
            out.append(int(name))
    return out


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1][0] != "Z"
    except OSError:
        return False


def signal_alive(pids, sig):
    """Sends sig to those of pids (all started by us) that still run."""
    for pid in pids:
        if alive(pid):
            try:
                os.kill(pid, sig)
            except OSError:
                pass


class Driver:
    """A WebKitWebDriver process on a loopback port."""

    def __init__(self, env, log_path):
        self.port = free_port()
        self.log = open(log_path, "ab")
        self.proc = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                     stdout=self.log, stderr=self.log)
        self.base = f"http://127.0.0.1:{self.port}"
        deadline = time.time() + 15
        while time.time() < deadline:
            try:
                self.request("GET", "/status", timeout=2)
                return
            except (OSError, WebDriverError):
                time.sleep(0.1)
        self.stop()
        raise WebDriverError("WebKitWebDriver did not start")

    def request(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            try:
                v = json.loads(e.read()).get("value", {})
            except ValueError:
                v = {}
            raise WebDriverError(f"{method} {path}: {e.code} {v.get('error')} {v.get('message')}") from None

    def launcher_pids(self):
        return children_of(self.proc.pid)

    def stop(self):
        """Ends the driver and any browser it left behind, by pid."""
        # Every process below the driver (the launcher and the web engine's own processes), found
        # before the driver ends and they are handed to another parent.
        kids = []
        todo = [self.proc.pid] if self.proc.poll() is None else []
        while todo and len(kids) < 256:
            found = children_of(todo.pop())
            kids += found
            todo += found
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        signal_alive(kids, signal.SIGTERM)
        # Wait (bounded) until they are gone, so a launcher started next finds no first instance.
        deadline = time.time() + 10
        while any(alive(pid) for pid in kids) and time.time() < deadline:
            time.sleep(0.1)
        signal_alive(kids, signal.SIGKILL)
        self.log.close()


class Session:
    def __init__(self, driver, binary, args, timeout=60):
        self.d = driver
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": args}}}}
        v = driver.request("POST", "/session", caps, timeout=timeout)
        self.id = v["sessionId"]
        self.path = f"/session/{self.id}"

    def cmd(self, method, sub, body=None, timeout=30):
        return self.d.request(method, self.path + sub, body, timeout)

    def end(self):
        try:
            self.cmd("DELETE", "", timeout=15)
        except (OSError, WebDriverError):
            pass

    def js(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def js_async(self, script, *args, timeout=30):
        return self.cmd("POST", "/execute/async", {"script": script, "args": list(args)}, timeout=timeout)

    def find(self, css):
        v = self.cmd("POST", "/element", {"using": "css selector", "value": css})
        if not isinstance(v, dict) or W3C_ELEMENT not in v:
            raise WebDriverError(f"no element {css!r}: {v!r}")
        return v[W3C_ELEMENT]

    def click(self, css, timeout=10):
        # A window that has just been mapped may refuse the first synthesized click.
        deadline = time.time() + timeout
        while True:
            try:
                el = self.find(css)
                self.cmd("POST", f"/element/{el}/click", {})
                return
            except WebDriverError:
                if time.time() > deadline:
                    raise
                time.sleep(0.2)

    def click_last(self, css):
        """Clicks something that ends the session (the window closes): its answer may be lost."""
        el = self.find(css)
        try:
            self.cmd("POST", f"/element/{el}/click", {}, timeout=15)
        except (WebDriverError, OSError):
            pass

    def text(self, css):
        return self.js("var e=document.querySelector(arguments[0]);return e?e.textContent:null;", css)

    def visible(self, css):
        return bool(self.js("var e=document.querySelector(arguments[0]);return !!e&&!e.hidden&&"
                            "!e.closest('[hidden]');", css))

    def wait(self, fn, what, timeout=30, step=0.1):
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            try:
                last = fn()
                if last:
                    return last
            except WebDriverError as e:
                last = e
            time.sleep(step)
        raise WebDriverError(f"timed out waiting for {what} (last: {last!r})")

    def screenshot(self, path):
        # A screenshot is the last frame drawn: wait for two animation frames first.
        try:
            self.js_async("var done=arguments[arguments.length-1];"
                          "requestAnimationFrame(function(){requestAnimationFrame(function(){done(1);});});")
        except WebDriverError:
            time.sleep(0.1)  # a busy page: two frames are drawn within this
        png = base64.b64decode(self.cmd("GET", "/screenshot", timeout=30))
        with open(path, "wb") as f:
            f.write(png)
