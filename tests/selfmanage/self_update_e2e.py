#!/usr/bin/env python3
"""End to end: a real launcher window replaces itself with the next launcher build.

Runs under Xvfb (the CTest entry wraps it in xvfb-run) with its own nginx. A copy of the
launcher is started in a scratch folder against a channel that names the next build, published
with `ostrel-publish release --launcher`:

  good   the copy is replaced, the next build starts with "--updated --portable", reports its
         start, and removes the ".old" build; the old process ends.
  bad    the published build ends at once: the old process puts itself back, remembers the
         version as failed, restarts itself, and does not try that build again.

  self_update_e2e.py --launcher <bin> --next <bin> --next-version <v> --publish <bin>
                     --keys <dir> --source <repo> --work <dir>
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time


def wait_for(cond, what, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if cond():
            print(f"ok: {what}", flush=True)
            return
        time.sleep(0.25)
    raise AssertionError(f"timed out waiting for: {what}")


def read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return b"" if "b" in mode else ""


def pids_running(exe):
    """Processes whose executable is exactly `exe` (the copies this test started)."""
    out = []
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                if os.readlink(f"/proc/{p}/exe") == exe:
                    out.append(int(p))
            except OSError:
                pass
    return out


class Case:
    def __init__(self, a, name, build, version):
        self.a, self.name = a, name
        self.work = os.path.join(a.work, name)
        shutil.rmtree(self.work, ignore_errors=True)
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.exe = os.path.join(self.home, "OstrelLauncher")
        shutil.copy2(a.launcher, self.exe)
        self.own = read(self.exe, "rb")
        self.appdata = os.path.join(self.work, "appdata")
        self.data = os.path.join(self.appdata, "Ostrel", "Launcher")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ)
        self.env.pop("OSTREL_LAUNCHER_NO_SELFUPDATE", None)
        self.env.update({"LOCALAPPDATA": self.appdata, "OSTREL_LAUNCHER_CDN": a.cdn + name + "/",
                         "XDG_RUNTIME_DIR": runtime})
        self.build = read(build, "rb")
        self.publish(build, version)

    def publish(self, build, version):
        game = os.path.join(self.work, "game-src")
        os.makedirs(game)
        with open(os.path.join(game, "game.sh"), "w") as f:
            f.write("#!/bin/sh\nsleep 1\n")
        subprocess.run([self.a.publish, "release", "--game", game, "--out", os.path.join(self.a.cdn_root, self.name),
                        "--key", os.path.join(self.a.keys, "release.key"), "--version", "1.0.0", "--exe", "game.sh",
                        "--launcher", build, "--launcher-version", version],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)

    def start(self):
        print(f"[{self.name}] starting the launcher copy", flush=True)
        return subprocess.Popen([self.exe, "--portable"], cwd=self.home, env=self.env,
                                stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "stderr.txt"), "w"))

    def log(self):
        return read(os.path.join(self.data, "launcher.log"))

    def settings(self):
        try:
            return json.loads(read(os.path.join(self.data, "settings.json")))
        except ValueError:
            return {}

    def stop_copies(self):
        for pid in pids_running(self.exe):
            os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not pids_running(self.exe), "the launcher copies ended", 30)

    def dump(self):
        print(f"[{self.name}] files: {sorted(os.listdir(self.home))}", flush=True)
        print(f"[{self.name}] launcher.log:\n{self.log()}", flush=True)
        print(f"[{self.name}] stderr:\n{read(os.path.join(self.work, 'stderr.txt'))[-3000:]}", flush=True)


def good(a):
    c = Case(a, "good", a.next, a.next_version)
    old = c.start()
    try:
        wait_for(lambda: old.poll() is not None, "the old launcher ended after the update", 120)
        if old.returncode != 0:
            raise AssertionError(f"old launcher exit code {old.returncode}")
        wait_for(lambda: f"Ostrel launcher {a.next_version} args=[--updated --portable]" in c.log(),
                 "the next build runs with --updated --portable", 60)
        wait_for(lambda: not os.path.exists(c.exe + ".old"), "the old build was removed", 60)
        if read(c.exe, "rb") != c.build:
            raise AssertionError("the launcher file is not the next build")
        for leftover in (".new", ".started"):
            if os.path.exists(c.exe + leftover):
                raise AssertionError(f"{leftover} left behind")
        if pids_running(c.exe) == []:
            raise AssertionError("the next build is not running")
        print("ok: the next build replaced the copy and runs", flush=True)
    except AssertionError:
        c.dump()
        raise
    finally:
        if old.poll() is None:
            old.kill()
        c.stop_copies()


def bad(a):
    broken = os.path.join(a.work, "broken-build")
    os.makedirs(os.path.dirname(broken), exist_ok=True)
    with open(broken, "w") as f:
        f.write("#!/bin/sh\nexit 1\n")
    c = Case(a, "bad", broken, a.next_version)
    old = c.start()
    try:
        wait_for(lambda: old.poll() is not None, "the old launcher ended after the failed start", 120)
        wait_for(lambda: c.settings().get("failed_launcher") == a.next_version,
                 "the failed version is remembered", 30)
        wait_for(lambda: "failed to start before" in c.log(), "the restarted launcher skips that build", 90)
        if "Ostrel launcher 1.0.5 args=[--updated --portable]" not in c.log():
            raise AssertionError("the old build did not restart itself")
        if read(c.exe, "rb") != c.own:
            raise AssertionError("the launcher file is not the old build")
        if os.path.exists(c.exe + ".old"):
            raise AssertionError(".old left behind")
        if not pids_running(c.exe):
            raise AssertionError("the restarted launcher is not running")
        print("ok: the failed build was undone and the old build runs", flush=True)
    except AssertionError:
        c.dump()
        raise
    finally:
        if old.poll() is None:
            old.kill()
        c.stop_copies()


def main():
    ap = argparse.ArgumentParser()
    for k in ("--launcher", "--next", "--next-version", "--publish", "--keys", "--source", "--work"):
        ap.add_argument(k, required=True)
    a = ap.parse_args()
    a.launcher, a.next = os.path.abspath(a.launcher), os.path.abspath(a.next)
    a.work = os.path.abspath(a.work)
    a.cdn_dir = os.path.join(a.work, "cdn")
    a.cdn_root = os.path.join(a.cdn_dir, "root")
    nginx = os.path.join(a.source, "tests", "support", "nginx.sh")
    subprocess.run(["bash", nginx, "stop", a.cdn_dir], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port = subprocess.run(["bash", nginx, "start", a.cdn_dir], check=True, capture_output=True, text=True,
                          timeout=60).stdout.strip()
    a.cdn = f"http://127.0.0.1:{port}/"
    try:
        good(a)
        bad(a)
    except (AssertionError, OSError, subprocess.SubprocessError) as e:
        print(f"FAILED: {e}", flush=True)
        return 1
    finally:
        subprocess.run(["bash", nginx, "stop", a.cdn_dir], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return 0


if __name__ == "__main__":
    sys.exit(main())
