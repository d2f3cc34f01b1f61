#!/usr/bin/env python3
"""The X11 stage: the program mirvane on a virtual X server (Xvfb -noreset, openbox, XKB
layouts us,il and us,ara) typing into Tk probe applications, each result compared with what
mirvane-sim gives for the same script.

stage.py BUILD_DIR [SCENARIO...]: BUILD_DIR is the linux preset's build folder (bin/ with
mirvane-sim and mirvane-x11-user, mirvane/ with the program and its data directory). Every wait is for a condition, bounded. Exit status 0 when every scenario passed.
"""
import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
BIN = os.path.join(BUILD, "bin")
ONLY = set(sys.argv[2:])
PYTHON = "/usr/bin/python3"  # Debian's, with python3-tk
HERE = os.path.dirname(os.path.abspath(__file__))
TARGET, OTHER = "Mirvane Probe", "Other Notes"
LANGUAGE = {"il": "0x40d", "ara": "0x401"}
# What the program logs (on standard error too) as the engine starts and stops.
STARTED, STOPPED = "INFO Started: Mirvane corrects", "INFO Stopped"


def wait_for(what, condition, timeout=5.0):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class Stage:
    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="mirvane-x11-")
        self.processes = []
        display = next(n for n in range(90, 140) if not os.path.exists("/tmp/.X%d-lock" % n))
        self.env = dict(os.environ, DISPLAY=":%d" % display, HOME=self.tmp, XDG_RUNTIME_DIR=self.tmp)
        self.env.pop("APPDATA", None)
        self.env.pop("XDG_CONFIG_HOME", None)  # the user's settings and autostart entry stay out of it
        # No session bus: the tray icon goes to the XEmbed tray, which this desktop lacks.
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env["NO_AT_BRIDGE"] = "1"
        self.start(["Xvfb", ":%d" % display, "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"])
        wait_for("Xvfb", lambda: os.path.exists("/tmp/.X11-unix/X%d" % display))
        self.layout("il")
        self.start(["openbox", "--sm-disable"])
        wait_for("the window manager", lambda: self.user("wm", check=False).returncode == 0)
        # The program's copy, with a data directory whose apps list names the target probe.
        self.app = os.path.join(self.tmp, "app")
        shutil.copytree(os.path.join(BUILD, "mirvane"), self.app)
        with open(os.path.join(self.app, "config", "apps_list.txt"), "w") as f:
            f.write("mirvane probe\r\nblender\r\n")
        self.configure(start_in_running=1)

    def configure(self, **members):
        config = os.path.join(self.app, "config", "configuration.json")
        with open(config) as f:
            settings = json.load(f)
        settings.update(members)
        with open(config, "w") as f:
            json.dump(settings, f)

    def start(self, argv, **kwargs):
        p = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True, **kwargs)
        self.processes.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if p in self.processes:
            self.processes.remove(p)

    def close(self):
        for p in reversed(list(self.processes)):
            self.stop(p)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def user(self, *args, check=True, text=True):
        r = subprocess.run([os.path.join(BIN, "mirvane-x11-user")] + list(args), env=self.env,
                           capture_output=True, text=text, timeout=30)
        if check and r.returncode != 0:
            raise AssertionError("mirvane-x11-user %s: %s" % (" ".join(args), r.stderr))
        return r

    def layout(self, layout):
        subprocess.run(["setxkbmap", "-layout", "us," + layout], env=self.env, check=True)

    def front(self):
        return self.user("front").stdout.strip()

    def windows(self, title):
        """The ids of the window manager's windows titled `title`."""
        lines = self.user("windows").stdout.splitlines()
        return [line.split(" ", 1)[0] for line in lines if line.split(" ", 1)[1:] == [title]]


class Probe:
    def __init__(self, stage, title, multiline=False, timeout=5.0):
        self.stage = stage
        self.file = os.path.join(stage.tmp, title.replace(" ", "_") + ".json")
        self.commands = 0
        argv = [PYTHON, os.path.join(HERE, "tk_probe.py"), title, self.file] + (["text"] if multiline else [])
        self.process = stage.start(argv)
        wait_for(title, lambda: os.path.exists(self.file), timeout)
        self.title = title

    def state(self):
        with open(self.file, encoding="utf-8") as f:
            return json.load(f)

    def command(self, line):
        self.commands += 1
        with open(self.file + ".cmd.tmp", "w", encoding="utf-8") as f:
            f.write(line + "\n")
        os.replace(self.file + ".cmd.tmp", self.file + ".cmd")
        wait_for(line, lambda: self.state()["done"] >= self.commands)

    def focus(self):
        self.command("focus")

        def in_front():
            if self.stage.front() == self.title:
                return True
            self.stage.user("activate", self.title, check=False)
            return False

        wait_for(self.title + " in front", in_front)


class Mirvane:
    def __init__(self, stage, window_listed=True):
        self.log = open(os.path.join(stage.tmp, "mirvane.stderr"), "w+")
        self.process = subprocess.Popen([os.path.join(stage.app, "mirvane")], env=stage.env, stdout=self.log,
                                        stderr=self.log, start_new_session=True)
        stage.processes.append(self.process)
        self.stage = stage
        try:
            wait_for("mirvane running", lambda: STARTED in self.output())
            if window_listed:
                self.wait_for_window()
        except AssertionError as e:
            stage.stop(self.process)
            raise AssertionError("%s; it said: %s" % (e, self.output()[-2000:]))

    def wait_for_window(self):
        """Its main window shown. The window manager may give a new window the focus as it takes
        it on, so a probe is put in front after this."""
        wait_for("the main window", lambda: self.stage.windows("Mirvane"))

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def grabbed(self):
        return self.stage.user("grabbed", check=False).returncode == 0


def sim(layout, steps, data_dir, window=TARGET):
    """What mirvane-sim stores for the same keys: its last "show" line."""
    script = ["window " + window, "tick 2"]
    for step in steps:
        kind, value = step[0], step[1]
        if kind == "type":
            # Back to back on the stage (0) is 1 ms on the simulated clock, which takes no less.
            every = max(step[2], 1) if len(step) > 2 else 60
            # The lam-alef key carries U+FEFB; the simulated desktop types it as the key "لا".
            text = value.replace("\ufefb", "{\u0644\u0627}")
            while text:
                if text.startswith("{"):
                    end = text.index("}")
                    script.append("key " + text[1:end])
                    text = text[end + 1:]
                else:
                    run = text.split("{", 1)[0]
                    script.append("type --every %d %s" % (every, run))
                    text = text[len(run):]
            script.append("wait 500")
    return run_sim(layout, script, data_dir)


def run_sim(layout, script, data_dir):
    """mirvane-sim's last "show" line for the script (its lines, "show" added at the end)."""
    with tempfile.TemporaryDirectory(prefix="mirvane-sim-") as appdata:
        r = subprocess.run([os.path.join(BIN, "mirvane-sim"), "--data-dir", data_dir, "--layout", LANGUAGE[layout]],
                           input="\n".join(script + ["show"]) + "\n", capture_output=True, text=True,
                           env=dict(os.environ, APPDATA=appdata), timeout=60)
    shown = [json.loads(line) for line in r.stdout.splitlines() if line.startswith('{"window"')]
    if not shown:
        raise AssertionError("mirvane-sim showed nothing: " + r.stderr)
    return shown[-1]


def type_keys(stage, steps):
    for step in steps:
        if step[0] == "type":
            stage.user("type", "--every", str(step[2] if len(step) > 2 else 60), step[1])


@contextlib.contextmanager
def running(stage, layout, *probes):
    """The layout's right-to-left group, the probes ((title, multiline) pairs, the first in
    front) and mirvane started; everything stopped afterwards."""
    stage.layout(layout)
    stage.user("group", "1")
    started = []
    try:
        for title, multiline in probes:
            started.append(Probe(stage, title, multiline))
        app = Mirvane(stage)
        if started:
            started[0].focus()
        started.append(app)
        yield [app] + started[:-1]
    finally:
        for p in reversed(started):
            stage.stop(p.process)


def paste_until(probe, accept, timeout=6):
    """Pastes afresh until `accept` takes the pasted text (the swap comes at the next tick)."""
    def pasted():
        probe.command("clear")
        probe.command("paste")
        text = probe.state()["text"]
        return text if accept(text) else None
    return wait_for("the text pasted in " + probe.title, pasted, timeout)


def typing_scenario(stage, layout, steps, multiline=False):
    with running(stage, layout, (TARGET, multiline)) as (app, probe):
        wait_for("the keyboard grabbed", app.grabbed)
        type_keys(stage, steps)
        expected = sim(layout, steps, stage.app)
        want = {"text": expected["text"], "insert": expected["caret"]}
        try:
            wait_for("the stored text", lambda: {k: probe.state()[k] for k in ("text", "insert")} == want)
        finally:
            got = probe.state()
            print("    stored   %r insert %s" % (got["text"], got["insert"]))
            print("    sim      %r caret  %s" % (want["text"], want["insert"]))
            if got["text"] != want["text"]:
                with open(probe.file + ".keys", encoding="utf-8") as f:
                    print("    the probe's key presses (keysym, character, keycode, text before):")
                    print("".join("      " + line for line in f), end="")


def hebrew_digits_latin(stage):
    typing_scenario(stage, "il", [("type", "שלום 123 עולם, (טוב)")])


def hebrew_burst(stage):
    typing_scenario(stage, "il", [("type", "שלום עולם 42", 20)])


def hebrew_back_to_back(stage):
    """Keys faster than the handlers: each is held until the one before it was handled."""
    typing_scenario(stage, "il", [("type", "שלום עולם 42", 0)])


def repairs_back_to_back(stage):
    typing_scenario(stage, "il", [("type", "שלום{backspace}ם עולם{enter}טוב 7", 0)], multiline=True)


def backspace_enter_repairs(stage):
    typing_scenario(stage, "il", [("type", "שלום{backspace}ם עולם{enter}טוב 7")], multiline=True)


def arabic_lam_alef(stage):
    # The lam-alef key of "ara" carries U+FEFB, which Tk stores as two letters; after a joining
    # letter it becomes the ligature's final form. (An isolated lam-alef typed as a key reaches
    # Tk as two letters again, so Tk cannot show one: left out.)
    typing_scenario(stage, "ara", [("type", "مرحبا ك\ufefb سلام 12")])


def non_target_left_alone(stage):
    with running(stage, "il", (OTHER, False)) as (app, probe):
        stage.user("type", "--every", "40", "שלום 12")
        wait_for("the keys stored as typed", lambda: probe.state()["text"] == "שלום 12")
        assert not app.grabbed(), "the keyboard is grabbed for a window that is not a target"
        time.sleep(0.3)  # corrections would have come 35 ms after each key
        assert probe.state()["text"] == "שלום 12", probe.state()


def copy_converted_and_swapped(stage):
    copied = "שלום עולם 123"
    with running(stage, "il", (OTHER, False), (TARGET, False)) as (app, other, target):
        other.command("copy " + copied)
        target.focus()
        converted = paste_until(target, lambda text: text and text != copied)
        shown = run_sim("il", ["window Notes", "tick 2", "copy " + copied, "tick 2", "window " + TARGET, "tick 2"],
                        stage.app)
        print("    pasted   %r\n    sim      %r" % (converted, shown["clipboard"]))
        assert converted == shown["clipboard"], "the swapped text differs from mirvane-sim's"
        # We own the clipboard now: what every requestor may ask for.
        targets = set(stage.user("selection", "TARGETS").stdout.split())
        assert {"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8", "STRING"} <= targets, targets
        assert stage.user("selection", "text/plain;charset=utf-8").stdout == converted
        latin1 = stage.user("selection", "STRING").stdout
        assert latin1 == "123 ???? ????", repr(latin1)
        other.focus()
        paste_until(other, lambda text: text == copied)


def large_copy_through_incr(stage):
    """A copy larger than one property: Tk's copy read, and the conversion served back by INCR."""
    line = ("שלום עולם 123 " * 20).strip()
    copied = "\n".join([line] * 1200)  # about 400 kB of UTF-8
    with running(stage, "il", (OTHER, False), (TARGET, True)) as (app, other, target):
        other.command("copy " + copied.replace("\n", "\\n"))
        target.focus()
        converted = paste_until(target, lambda text: len(text) > len(copied) // 2 and text != copied, timeout=15)
        lines = converted.split("\n")
        assert len(lines) == 1200 and len(set(lines)) == 1, (len(lines), len(set(lines)))
        assert lines[0].startswith("123 םלוע םולש"), lines[0][:40]


def pointed_copy_as_picture(stage):
    """ZezaViRid: pointed Hebrew copied becomes a picture, offered as image/png and image/bmp."""
    stage.configure(textpic_enabled=1)
    try:
        with running(stage, "il", (OTHER, False), (TARGET, False)) as (app, other, target):
            other.command("copy שָׁלוֹם")
            target.focus()
            wait_for("the picture on the clipboard",
                     lambda: "image/png" in stage.user("selection", "TARGETS", check=False).stdout.split())
            png = stage.user("selection", "image/png", text=False).stdout
            bmp = stage.user("selection", "image/bmp", text=False).stdout
            assert png.startswith(b"\x89PNG\r\n\x1a\n"), png[:8]
            assert bmp.startswith(b"BM") and int.from_bytes(bmp[2:6], "little") == len(bmp), bmp[:14]
    finally:
        stage.configure(textpic_enabled=0)


def lock_pauses_capture(stage):
    with running(stage, "il", (TARGET, False)) as (app, probe):
        wait_for("the keyboard grabbed", app.grabbed)
        stage.user("saver", "on")
        wait_for("the grab released while the screen saver is on", lambda: not app.grabbed())
        stage.user("saver", "off")
        wait_for("the keyboard grabbed again", app.grabbed)


def restart_on_another_layout(stage):
    """Another right-to-left layout restarts the program in place (/proc/self/exe), running."""
    with running(stage, "il", (TARGET, False)) as (app, probe):
        stage.layout("ara")
        stage.user("group", "1")
        wait_for("the program restarted and running", lambda: app.output().count(STARTED) >= 2)
        assert app.process.poll() is None, "the restarted program ended"
        assert "already running" not in app.output(), app.output()
        app.wait_for_window()
        probe.focus()
        wait_for("the keyboard grabbed again", app.grabbed)


def hotkey_stops_and_starts(stage):
    """Ctrl+Shift+Alt on the keyboard stops the engine (and the grab ends) and starts it again."""
    def press_hotkey():
        for key in ("ctrl", "shift", "alt"):
            stage.user("hold", key)
        for key in ("alt", "shift", "ctrl"):
            stage.user("release", key)

    with running(stage, "il", (TARGET, False)) as (app, probe):
        wait_for("the keyboard grabbed", app.grabbed)
        press_hotkey()
        wait_for("stopped", lambda: STOPPED in app.output())
        wait_for("the grab released", lambda: not app.grabbed())
        stage.user("type", "--every", "40", "שלום")
        wait_for("the keys stored as typed", lambda: probe.state()["text"] == "שלום")
        press_hotkey()
        wait_for("running again", lambda: app.output().count(STARTED) >= 2)
        wait_for("the keyboard grabbed again", app.grabbed)


def layouts_and_single_instance(stage):
    """The layout of each group with its letters, and a second copy refused."""
    for layout, group, language, rows in (("il", "1", 0x40d, ["קראטוןםפ", "שדגכעיחלךף", "זסבהנמצתץ"]),
                                          ("il", "0", 0x409, ["qwertyuiop[]asdfghjkl;'zxcvbnm,./"]),
                                          ("ara", "1", 0x401, ["ضصثقفغعهخحجد", "شسيبلاتنمكط"])):
        stage.layout(layout)
        stage.user("group", group)
        handle, letters = stage.user("layout").stdout.rstrip("\n").split(" ", 1)
        assert int(handle, 16) & 0xFFFF == language, (layout, group, handle)
        assert all(row in letters for row in rows), (layout, group, letters)
    with running(stage, "il") as (app,):
        # The second copy says so in a message box, and ends once the user has read it.
        second = subprocess.Popen([os.path.join(stage.app, "mirvane")], env=stage.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True, start_new_session=True)
        stage.processes.append(second)
        box = "Mirvane is already running"
        wait_for("the box saying so", lambda: stage.windows(box))
        assert second.poll() is None, "the second copy ended before its box was answered"

        def answered():
            if stage.front() == box:
                stage.user("type", "{enter}")
            else:
                stage.user("activate", box, check=False)
            return second.poll() is not None

        wait_for("the second copy ended", answered)
        log = second.stderr.read()
        stage.processes.remove(second)
        assert second.returncode == 0 and box in log, (second.returncode, log)
        assert app.process.poll() is None
        assert stage.windows("Mirvane"), "the first copy's window went"


def active_window(env):
    """The window manager's active window as xprop reads it: its id, 0 for none."""
    out = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], env=env, capture_output=True, text=True,
                         timeout=10).stdout
    return int(out.rsplit(" ", 1)[-1], 16) if "window id" in out else 0


def wayland_window_in_front_idles(stage):
    """A Wayland session: weston in a window of the virtual display, its X11 windows served by
    XWayland. While a native Wayland window is in front the program idles and says so, once."""
    weston_log = os.path.join(stage.tmp, "weston.log")
    weston = stage.start(["weston", "--backend=x11-backend.so", "--xwayland", "--socket=mirvane-wayland",
                          "--use-pixman", "--idle-time=0", "--log=" + weston_log])
    try:
        def xwayland_display():
            with open(weston_log) as f:
                for line in f:
                    if "xserver listening on display" in line:
                        return line.rsplit(" ", 1)[-1].strip()
        display = wait_for("XWayland's display", lambda: os.path.exists(weston_log) and xwayland_display(), 15)
        saved = stage.env
        stage.env = dict(saved, DISPLAY=display, WAYLAND_DISPLAY="mirvane-wayland")
        try:
            probe = Probe(stage, TARGET, timeout=15)  # XWayland starts with its first client
            wait_for("the X11 probe in front", lambda: active_window(stage.env) != 0, 10)
            app = Mirvane(stage, window_listed=False)  # weston's window manager keeps no _NET_CLIENT_LIST
            notice = "A Wayland window is in front"
            native = []
            try:
                wait_for("an X11 window in front", lambda: active_window(stage.env) != 0)
                assert notice not in app.output(), app.output()
                native.append(stage.start(["weston-simple-shm"]))
                wait_for("the native window in front", lambda: active_window(stage.env) == 0)
                wait_for("the notice", lambda: notice in app.output())
                native.append(stage.start(["weston-flower"]))
                wait_for("both native windows shown", lambda: all(p.poll() is None for p in native))
                for p in native:
                    stage.stop(p)
                assert app.process.poll() is None, "the program ended"
                assert app.output().count(notice) == 1, app.output()
            finally:
                stage.stop(app.process)
                stage.stop(probe.process)
        finally:
            stage.env = saved
    finally:
        stage.stop(weston)


SCENARIOS = [layouts_and_single_instance, hebrew_digits_latin, hebrew_burst, hebrew_back_to_back,
             repairs_back_to_back, backspace_enter_repairs, arabic_lam_alef, non_target_left_alone,
             copy_converted_and_swapped, large_copy_through_incr, pointed_copy_as_picture, hotkey_stops_and_starts,
             lock_pauses_capture, restart_on_another_layout, wayland_window_in_front_idles]


def main():
    stage = Stage()
    failed = 0
    try:
        for scenario in SCENARIOS:
            if ONLY and scenario.__name__ not in ONLY:
                continue
            started = time.monotonic()
            try:
                scenario(stage)
                print("x11: PASS %s (%.1f s)" % (scenario.__name__, time.monotonic() - started), flush=True)
            except Exception as e:  # one scenario's failure does not stop the others
                failed += 1
                print("x11: FAIL %s: %s" % (scenario.__name__, e), flush=True)
    finally:
        stage.close()
    print("x11: %d scenarios, %d failed" % (len([s for s in SCENARIOS if not ONLY or s.__name__ in ONLY]), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
