#!/usr/bin/env python3
"""Figures of the Linux launcher window under Xvfb: exec to first paint, idle resident memory
and CPU with the page shown, and CPU while a (speed-limited) download is shown.

  xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/window_bench.py \
      --launcher build/linux/src/OstrelLauncher --publish build/linux/tools/ostrel-publish \
      --keys build/keys --source . --work build/bench-window

The window is driven through WebKitWebDriver (OSTREL_LAUNCHER_DEBUG set), as in the window test.
CPU is user+system time of the launcher process and of each WebKit helper process it started,
over a 10-second window, as a percentage of one core.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "gui"))
from webdriver import Driver, Session, children_of  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def stat(pid):
    with open(f"/proc/{pid}/stat") as f:
        s = f.read()
    rest = s[s.rindex(")") + 2:].split()
    return {"utime": int(rest[11]), "stime": int(rest[12]), "start": int(rest[19])}


def comm(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def tree(pid):
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children_of(p))
    return out


def cpu(pids, seconds=10):
    before = {p: stat(p) for p in pids}
    time.sleep(seconds)
    res = {}
    for p in pids:
        try:
            a = stat(p)
        except OSError:
            continue
        b = before[p]
        res[p] = 100.0 * (a["utime"] + a["stime"] - b["utime"] - b["stime"]) / TICK / seconds
    return res


def boot_time():
    with open("/proc/stat") as f:
        for line in f:
            if line.startswith("btime"):
                return int(line.split()[1])
    return 0


def report(title, pids, values, unit):
    total = sum(values.values())
    parts = ", ".join(f"{comm(p)} {values[p]:.1f}" for p in pids if p in values)
    print(f"{title}: {total:.1f} {unit} ({parts})")


def main():
    ap = argparse.ArgumentParser()
    for k in ("launcher", "publish", "keys", "source", "work"):
        ap.add_argument("--" + k, required=True)
    a = ap.parse_args()
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    nginx = os.path.join(a.source, "tests", "support", "nginx.sh")
    cdn_dir = os.path.join(a.work, "cdn")
    port = subprocess.run(["bash", nginx, "start", cdn_dir], check=True, capture_output=True, text=True).stdout.strip()
    game = os.path.join(a.work, "game")
    os.makedirs(game)
    with open(os.path.join(game, "game.sh"), "w") as f:
        f.write("#!/bin/sh\nsleep 1\n")
    with open(os.path.join(game, "data.pak"), "wb") as f:
        f.write(os.urandom(64 << 20))
    subprocess.run([a.publish, "release", "--game", game, "--out", os.path.join(cdn_dir, "root"), "--key",
                    os.path.join(a.keys, "release.key"), "--version", "1.0.0", "--exe", "game.sh"],
                   check=True, stdout=subprocess.DEVNULL)
    appdata = os.path.join(a.work, "appdata")
    os.makedirs(os.path.join(appdata, "Ostrel", "Launcher"))
    # Setup done and a 2 MB/s limit, so a download lasts while it is measured.
    with open(os.path.join(appdata, "Ostrel", "Launcher", "settings.json"), "w") as f:
        f.write('{"install_dir": "", "lang": "en", "close_on_play": false, "limit_mbs": 2,'
                ' "setup_done": true, "gfx": 2, "fps": 60}')
    env = dict(os.environ, LOCALAPPDATA=appdata, OSTREL_LAUNCHER_CDN=f"http://127.0.0.1:{port}/",
               OSTREL_LAUNCHER_DEBUG="1", XDG_RUNTIME_DIR=os.path.join(a.work, "rt"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    d = Driver(env, os.path.join(a.work, "webdriver.log"))
    try:
        s = Session(d, os.path.abspath(a.launcher), ["--portable"])
        s.wait(lambda: s.js("return performance.getEntriesByType('paint').length>0"), "first paint")
        launcher = d.launcher_pids()[0]
        started = boot_time() + stat(launcher)["start"] / TICK
        paint = s.js("var p=performance.getEntriesByType('paint')[0];return performance.timeOrigin+p.startTime;")
        print(f"exec to first paint: {paint / 1000 - started:.2f} s (process start from /proc, "
              f"paint from the page's paint timing; includes the WebDriver session set-up)")
        time.sleep(5)
        pids = tree(launcher)
        report("idle resident memory", pids, {p: rss_kib(p) / 1024 for p in pids}, "MiB")
        report("idle CPU (page shown, animations running)", pids, cpu(pids), "% of one core")
        s.click("#mainBtn")
        s.wait(lambda: s.visible("#mInstall") and s.js("return !document.getElementById('instGo').disabled"),
               "install dialog")
        s.click("#instGo")
        s.wait(lambda: (s.text("#detail") or "").find("/") > 0, "download shown")
        pids = tree(launcher)
        report("CPU while a 2 MB/s download is shown", pids, cpu(pids), "% of one core")
        s.end()
    finally:
        d.stop()
        subprocess.run(["bash", nginx, "stop", cdn_dir], stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
