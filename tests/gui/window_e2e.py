#!/usr/bin/env python3
"""End-to-end test of the real Linux launcher window, driven through WebKitWebDriver.

Runs under Xvfb (the CTest entry wraps it in xvfb-run). Serves a demo release with the nginx
fixture, then, in each language given, clicks through: first-run setup (language and graphics
level stored), the install dialog with its figures, the download speed limit, install with
progress, pause and resume, repair, play (the launcher steps aside and comes back), a game
started outside the launcher, an update closed mid-download and resumed after a restart, a
second start handing over to the first, and close-on-play. Screenshots of the real window go
to --shots when given.

  window_e2e.py --launcher <bin> --publish <bin> --keys <dir> --source <repo> --work <dir>
                [--lang en --lang ja] [--shots <dir>]
"""
import argparse
import fcntl
import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Driver, Session, WebDriverError, alive  # noqa: E402

GAME_SCRIPT = """#!/bin/sh
# Demo game: notes its arguments beside itself and runs for a few seconds.
printf '%s\\n' "$@" > "$(dirname "$0")/played.txt"
sleep 4
"""


# What the launcher logs when its page renderer crashed.
RENDERER_CRASHED = "page renderer ended (reason 0)"


def read_launcher_log(appdata):
    log = os.path.join(appdata, "Ostrel", "Launcher", "launcher.log")
    if not os.path.exists(log):
        return ""
    with open(log, encoding="utf-8", errors="replace") as f:
        return f.read()


class Run:
    def __init__(self, a, lang):
        self.a = a
        self.lang = lang
        self.work = os.path.join(a.work, lang)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.appdata = os.path.join(self.work, "appdata")
        self.shot_n = 0
        with open(os.path.join(a.source, "page", "texts.json"), encoding="utf-8") as f:
            texts = json.load(f)
        self.tx = {**texts["en"], **{k: v for k, v in texts.get(lang, {}).items() if v}}
        self.env = dict(os.environ)
        self.env.update({"LOCALAPPDATA": self.appdata, "OSTREL_LAUNCHER_CDN": a.cdn,
                         "OSTREL_LAUNCHER_DEBUG": "1", "OSTREL_LAUNCHER_NO_SELFUPDATE": "1",
                         "XDG_RUNTIME_DIR": os.path.join(self.work, "runtime")})
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.driver = None
        self.s = None
        self.started = []  # processes this test started itself

    # ------------------------------------------------------------ helpers

    def log(self, msg):
        print(f"[{self.lang}] {msg}", flush=True)

    def publish(self, version, extra_mb):
        game = os.path.join(self.work, "game-src")
        os.makedirs(os.path.join(game, "data"), exist_ok=True)
        with open(os.path.join(game, "game.sh"), "w") as f:
            f.write(GAME_SCRIPT)
        with open(os.path.join(game, "data", "readme.txt"), "w") as f:
            f.write(f"Ostrel: Pyreclash demo {version}\n")
        # Incompressible data, so the speed limit makes the download last a few seconds.
        with open(os.path.join(game, "data", f"level-{version}.pak"), "wb") as f:
            f.write(os.urandom(extra_mb << 20))
        subprocess.run([self.a.publish, "release", "--game", game, "--out",
                        os.path.join(self.cdn_root_for_publish()), "--key",
                        os.path.join(self.a.keys, "release.key"), "--version", version, "--build",
                        "b" + version, "--exe", "game.sh"], check=True, stdout=subprocess.DEVNULL, timeout=120)

    def cdn_root_for_publish(self):
        return os.path.join(self.a.cdn_dir, "root", self.lang)

    def start(self):
        self.driver = Driver(self.env, os.path.join(self.work, "webdriver.log"))
        self.s = Session(self.driver, self.a.launcher, ["--portable"], timeout=60)
        self.s.wait(lambda: self.s.js("return document.readyState==='complete'&&!!window.goState"), "the page")

    def stop(self):
        if self.s:
            self.s.end()
            self.s = None
        if self.driver:
            self.driver.stop()
            self.driver = None

    def shot(self, name):
        if not self.a.shots:
            return
        self.shot_n += 1
        os.makedirs(self.a.shots, exist_ok=True)
        self.s.screenshot(os.path.join(self.a.shots, f"{self.lang}-{self.shot_n:02d}-{name}.png"))

    def settings(self):
        with open(os.path.join(self.appdata, "Ostrel", "Launcher", "settings.json"), encoding="utf-8") as f:
            return json.load(f)

    def button(self):
        return self.s.text("#mainTxt")

    def wait_button(self, key, timeout=60):
        want = self.tx[key]
        self.s.wait(lambda: self.button() == want, f"main button {key!r} ({want})", timeout)

    def game_dir(self):
        return os.path.join(self.appdata, "Programs", "Ostrel Pyreclash")

    def check(self, cond, what):
        if not cond:
            raise AssertionError(what)
        self.log("ok: " + what)

    # ------------------------------------------------------------ the steps

    def run(self):
        self.publish("1.0.0", 12)
        self.env["OSTREL_LAUNCHER_CDN"] = self.a.cdn + self.lang + "/"
        try:
            self.first_run_and_install()
            self.again_after_renderer_crash(self.repair)
            self.again_after_renderer_crash(self.play)
            self.again_after_renderer_crash(self.watcher)
            self.update_closed_mid_download()
            self.second_start()
            self.close_on_play()
        finally:
            self.stop()
            for p in self.started:
                if p.poll() is None:
                    p.kill()
                    p.wait(5)

    def launcher_log(self):
        return read_launcher_log(self.appdata)

    def renderer_crashes(self):
        return self.launcher_log().count(RENDERER_CRASHED)

    def wait_instance_gone(self, timeout=30):
        # The launcher holds an open-file-description lock while it runs; a new start must not
        # find the old one still ending, or it would only ask it to come forward.
        path = os.path.join(self.env["XDG_RUNTIME_DIR"], "ostrel-pyreclash-launcher.lock")
        if not os.path.exists(path):
            return
        deadline = time.time() + timeout
        with open(path, "rb+") as f:
            while True:
                try:
                    fcntl.fcntl(f, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
                    fcntl.fcntl(f, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_UNLCK, 0, 0, 0, 0))
                    return
                except OSError:
                    if time.time() > deadline:
                        raise AssertionError("the previous launcher did not end")
                    time.sleep(0.2)

    def again_after_renderer_crash(self, step):
        # The page's renderer (WebKit's web process on Mesa's software GL) can crash; the
        # launcher reloads its page, but the WebDriver session on it is lost. A step that failed
        # that way runs again on a new session of a restarted launcher, at most twice; any other
        # failure fails at once.
        for attempt in (1, 2, 3):
            before = self.renderer_crashes()
            try:
                step()
                return
            except (AssertionError, WebDriverError) as e:
                if attempt == 3 or self.renderer_crashes() <= before:
                    raise
                self.log(f"the page renderer crashed during {step.__name__} ({e}); again on a new session")
                self.stop()
                self.wait_instance_gone()
                self.start()
                self.wait_button("btn_play", timeout=60)

    def first_run_and_install(self):
        self.start()
        s = self.s
        s.wait(lambda: s.visible("#mSetup"), "the first-run setup")
        self.shot("setup")
        s.click(f'#mSetup button[data-code="{self.lang}"]')
        s.wait(lambda: s.js("return document.documentElement.lang") == self.lang, "the chosen language")
        s.click("#suGo")
        s.wait(lambda: s.visible("#mGfx"), "the graphics chooser")
        self.shot("graphics")
        s.click("#gxGo")
        s.wait(lambda: s.visible("#mInstall") and s.js("return !document.getElementById('instGo').disabled"),
               "the install dialog with its figures")
        if not glob.glob("/dev/dri/renderD*"):
            self.check("window: no GPU render node" in self.launcher_log(), "no render node: the page is painted without GL")
        st = self.settings()
        self.check(st.get("lang") == self.lang and st.get("setup_done") is True and st.get("gfx") in (1, 2, 3),
                   f"first-run choice stored: lang={st.get('lang')} gfx={st.get('gfx')} fps={st.get('fps')}")
        need, free = s.text("#instNeed"), s.text("#instFree")
        self.check(need not in ("", "0 MB") and free not in ("", "–"), f"install dialog figures need={need} free={free}")
        self.shot("install-dialog")
        # The speed limit first, so the download lasts long enough to pause.
        s.click("#mInstall [data-close]")
        s.wait(lambda: not s.visible("#mInstall"), "the install dialog to close")
        s.click("#gear")
        s.wait(lambda: s.visible("#mSet"), "the settings dialog")
        s.click('#setLimit option[value="1"]')
        s.wait(lambda: self.settings().get("limit_mbs") == 1, "limit_mbs 1 in settings.json")
        self.log("ok: speed limit stored")
        self.shot("settings")
        s.click("#mSet [data-close]")
        s.wait(lambda: not s.visible("#mSet"), "the settings dialog to close")
        s.click("#mainBtn")
        s.wait(lambda: s.visible("#mInstall") and s.js("return !document.getElementById('instGo').disabled"),
               "the install dialog again")
        s.click("#instGo")
        s.wait(lambda: s.js("return document.getElementById('trk').classList.contains('run')") and
               (s.text("#detail") or "").find("/") > 0, "download progress")
        self.shot("downloading")
        self.check(self.settings().get("install_dir") == self.game_dir(), "install_dir stored")
        self.check(self.button() == self.tx["btn_pause"], "the main button pauses while downloading")
        s.click("#mainBtn")  # pause
        self.wait_button("btn_resume")
        self.shot("paused")
        state = os.path.join(self.game_dir(), ".ostrel", "state.json")
        with open(state, encoding="utf-8") as f:
            self.check(json.load(f).get("pending") == "1.0.0", "paused install keeps its pending version")
        s.click("#mainBtn")  # resume
        self.wait_button("btn_play", timeout=90)
        self.shot("installed")
        with open(state, encoding="utf-8") as f:
            st = json.load(f)
        self.check(st.get("version") == "1.0.0" and st.get("complete") is True, "install complete")

    def repair(self):
        s = self.s
        readme = os.path.join(self.game_dir(), "data", "readme.txt")
        with open(readme, "w") as f:
            f.write("broken")
        s.click("#gear")
        s.wait(lambda: s.visible("#mSet"), "the settings dialog")
        s.wait(lambda: s.js("return !document.getElementById('setRepair').disabled"), "repair enabled")
        s.click("#setRepair")
        want = self.tx["st_repaired"].replace("%s", "1")
        s.wait(lambda: s.text("#detail") == want, f"repair result {want!r}", timeout=90)
        self.shot("repaired")
        with open(readme) as f:
            self.check(f.read().startswith("Ostrel: Pyreclash demo"), "repair restored the file")

    def play(self):
        s = self.s
        played = os.path.join(self.game_dir(), "played.txt")
        s.click("#mainBtn")
        s.wait(lambda: os.path.exists(played), "the game to start")
        self.wait_button("btn_playing", timeout=10)
        self.shot("playing")
        with open(played) as f:
            args = f.read().split()
        st = self.settings()
        want_lang = "pt-br" if self.lang == "pt" else self.lang
        self.check(args[:2] == ["-qivLang", want_lang] and args[2:4] == ["-qivGfx", str(st["gfx"])] and
                   args[4:6] == ["-qivFps", str(st["fps"])], f"game arguments {args}")
        self.wait_button("btn_play", timeout=20)
        s.wait(lambda: s.js("return document.visibilityState") == "visible", "the window back")
        self.log("ok: launcher came back after the game ended")

    def watcher(self):
        game = subprocess.Popen(["/bin/sh", os.path.join(self.game_dir(), "game.sh"), "outside"],
                                cwd=self.game_dir())
        self.started.append(game)
        self.wait_button("btn_playing", timeout=15)
        self.log("ok: the watcher saw a game started outside the launcher")
        self.shot("watched")
        game.wait(15)
        self.wait_button("btn_play", timeout=15)

    def update_closed_mid_download(self):
        self.publish("1.0.1", 10)
        self.stop()
        self.start()
        s = self.s
        self.wait_button("btn_update", timeout=30)
        self.shot("update")
        s.click("#mainBtn")
        s.wait(lambda: (s.text("#detail") or "").find("/") > 0, "the update downloading")
        pids = self.driver.launcher_pids()
        s.click_last("#bClose")
        deadline = time.time() + 15
        while time.time() < deadline and any(alive(p) for p in pids):
            time.sleep(0.1)
        self.check(not any(alive(p) for p in pids), "the close button ended the launcher")
        with open(os.path.join(self.game_dir(), ".ostrel", "state.json"), encoding="utf-8") as f:
            self.check(json.load(f).get("pending") == "1.0.1", "closing mid-download kept the pending update")
        self.stop()
        self.start()
        self.wait_button("btn_resume", timeout=30)
        self.shot("resume-after-restart")
        self.s.click("#mainBtn")
        self.wait_button("btn_play", timeout=90)
        with open(os.path.join(self.game_dir(), ".ostrel", "state.json"), encoding="utf-8") as f:
            self.check(json.load(f).get("version") == "1.0.1", "the update finished after the restart")

    def second_start(self):
        r = subprocess.run([self.a.launcher, "--portable"], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.check(r.returncode == 0, "a second start ends with code 0")
        # The second start truncated the log to its own lines; the first logs the hand-over.
        self.s.wait(lambda: "come forward" in self.launcher_log(), "the hand-over in the log", 10)
        self.log("ok: the first window was asked to come forward")

    def close_on_play(self):
        s = self.s
        s.click("#gear")
        s.wait(lambda: s.visible("#mSet"), "the settings dialog")
        s.click("#setClose")
        s.wait(lambda: self.settings().get("close_on_play") is True, "close_on_play in settings.json")
        s.click("#mSet [data-close]")
        pids = self.driver.launcher_pids()
        s.click_last("#mainBtn")
        deadline = time.time() + 30
        while time.time() < deadline and any(alive(p) for p in pids):
            time.sleep(0.2)
        self.check(not any(alive(p) for p in pids), "with close-on-play the launcher ended with the game")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--launcher", required=True)
    ap.add_argument("--publish", required=True)
    ap.add_argument("--keys", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--lang", action="append")
    ap.add_argument("--shots")
    a = ap.parse_args()
    a.launcher = os.path.abspath(a.launcher)
    a.cdn_dir = os.path.join(a.work, "cdn")
    nginx = os.path.join(a.source, "tests", "support", "nginx.sh")
    subprocess.run(["bash", nginx, "stop", a.cdn_dir], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port = subprocess.run(["bash", nginx, "start", a.cdn_dir], check=True, capture_output=True, text=True,
                          timeout=60).stdout.strip()
    a.cdn = f"http://127.0.0.1:{port}/"
    failed = False
    try:
        for lang in a.lang or ["en", "ja"]:
            # The page's renderer (WebKit's web process on Mesa's software GL) can crash under
            # heavy load; the launcher reloads the page, but the WebDriver session is lost. Such a
            # crash, seen in the launcher's log, earns the language one more full attempt; any
            # other failure fails at once.
            for attempt in (1, 2):
                try:
                    Run(a, lang).run()
                    break
                except (AssertionError, WebDriverError, OSError, subprocess.SubprocessError) as e:
                    print(f"[{lang}] FAILED: {e}", flush=True)
                    text = read_launcher_log(os.path.join(a.work, lang, "appdata"))
                    print(f"[{lang}] launcher.log:\n{text}", flush=True)
                    wd = os.path.join(a.work, lang, "webdriver.log")
                    if os.path.exists(wd):
                        with open(wd, encoding="utf-8", errors="replace") as f:
                            print(f"[{lang}] webdriver.log (its end):\n{''.join(f.readlines()[-40:])}", flush=True)
                    if attempt == 1 and RENDERER_CRASHED in text:
                        print(f"[{lang}] the page renderer crashed: trying the language once more", flush=True)
                        continue
                    failed = True
                    break
    finally:
        subprocess.run(["bash", nginx, "stop", a.cdn_dir], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
