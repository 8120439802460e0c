#!/usr/bin/python3
"""How long the installed application's process lives on after it is asked to end.

usage: bench/shell/quit_through_window.py PREFIX [RUNS] [CASES]

PREFIX is an install prefix (PREFIX/bin/brinvale and the helper under
PREFIX/libexec), e.g. `cmake --install build-release --prefix /tmp/brinvale-quit/after`.
Each run starts the application in a home of its own, brings it to a state, asks
it to end and times from the request until the process has ended (its exit
status is in, so a zombie left unreaped does not count). CASES (all of them by
default) are words STATE:WAY, STATE among
  idle       the window just shown, no session open;
  browsing   a small analysed shoot open, eight Right keys 30 ms apart just before,
             so that decodes and inspector reads are in flight;
  analysing  the shoot opened with Ctrl+O and analysed, the helper still running
             (a run whose helper had already ended is marked so);
and WAY among term (SIGTERM), close (Alt+F4 to the window: the last window
closed) and quit (Ctrl+Q). RUNS (5) runs are made of each case; the median and
the range are printed. The shoot (40 photos, culling_shoot.py make-mixed) and
its analysis live under $QUIT_WORK (/tmp/brinvale-quit). The display is $DISPLAY
(:67 when unset); when no X server answers there, one is started (Xvfb with
openbox) and stopped at the end. QUIT_BUSY=N runs N busy loops beside the
application for the whole measurement, as a machine busy with other work.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def xdotool(env, *words):
    return subprocess.run(["xdotool", *words], env=env, capture_output=True,
                          text=True).stdout.strip()


def display_answers(env):
    return subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0


def one_run(app, env, work, state, way):
    home = os.path.join(work, "home")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, ".config/Brinvale"))
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    with open(os.path.join(home, ".config/Brinvale/Brinvale.conf"), "w") as conf:
        conf.write("[General]\nobservabilityDisclosureCompleted=true\n")
    run_env = dict(env, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                   XDG_RUNTIME_DIR=home + "/run", XDG_CACHE_HOME=home + "/.cache",
                   XDG_DATA_HOME=home + "/.local/share", QT_QPA_PLATFORM="xcb")
    if state == "browsing":
        run_env["TESSARO_ANALYSIS_JSON"] = os.path.join(work, "analysis/analysis.json")
    with open(os.path.join(work, "app.log"), "w") as log:
        child = subprocess.Popen([app], env=run_env, stdout=log, stderr=log)
    window = ""
    for _ in range(300):
        window = xdotool(env, "search", "--onlyvisible", "--pid", str(child.pid))
        if window:
            window = window.splitlines()[-1]
            break
        time.sleep(0.1)
    xdotool(env, "windowactivate", "--sync", window)
    time.sleep(3)
    note = ""
    # Keys go to the focused window, as a user's do (a key sent to a window that is not
    # focused is a synthetic event, which the application may ignore).
    xdotool(env, "windowactivate", "--sync", window)
    if state == "browsing":
        for _ in range(8):
            xdotool(env, "key", "Right")
            time.sleep(0.03)
    elif state == "analysing":
        xdotool(env, "key", "ctrl+o")
        time.sleep(1)
        xdotool(env, "type", os.path.join(work, "shoot"))
        xdotool(env, "key", "Return")
        time.sleep(1.5)
        xdotool(env, "key", "Return")  # the storage sheet: keep on this computer
        time.sleep(1.5)
        helpers = subprocess.run(["pgrep", "-P", str(child.pid)], capture_output=True)
        if helpers.returncode != 0:
            note = " (helper already ended)"
    started = time.monotonic()
    if way == "term":
        child.send_signal(signal.SIGTERM)
    elif way == "close":
        xdotool(env, "windowactivate", "--sync", window)
        xdotool(env, "key", "alt+F4")
    else:
        xdotool(env, "windowactivate", "--sync", window)
        xdotool(env, "key", "ctrl+q")
    try:
        child.wait(timeout=30)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        return None, " (killed after 30 s)"
    if child.returncode != 0:
        note += " (status %d)" % child.returncode
        shutil.copy(os.path.join(work, "app.log"),
                    os.path.join(work, "app-status-%d-%d.log" % (child.returncode, child.pid)))
    return (time.monotonic() - started) * 1000, note


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    prefix = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    cases = sys.argv[3].split() if len(sys.argv) > 3 else [
        f"{state}:{way}" for state in ("idle", "browsing", "analysing")
        for way in ("term", "close", "quit")]
    app = os.path.join(prefix, "bin/brinvale")
    helper = os.path.join(prefix, "libexec/brinvale/tessaro/tessaro")
    work = os.environ.get("QUIT_WORK", "/tmp/brinvale-quit")
    env = dict(os.environ, DISPLAY=os.environ.get("DISPLAY", ":67"))
    started = []
    try:
        if not display_answers(env):
            started.append(subprocess.Popen(
                ["Xvfb", env["DISPLAY"], "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            for _ in range(50):
                if display_answers(env):
                    break
                time.sleep(0.1)
            started.append(subprocess.Popen(
                ["openbox"], env=dict(env, HOME=os.path.join(work, "wm-home")),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            time.sleep(1)
        for _ in range(int(os.environ.get("QUIT_BUSY", "0"))):
            started.append(subprocess.Popen(["sh", "-c", "while :; do :; done"]))
        shoot = os.path.join(work, "shoot")
        subprocess.run([sys.executable, os.path.join(HERE, "../review/culling_shoot.py"),
                        "make-mixed", shoot, "40"], check=True, stdout=subprocess.DEVNULL)
        analysis = os.path.join(work, "analysis")
        if not os.path.exists(os.path.join(analysis, "analysis.json")):
            os.makedirs(analysis, exist_ok=True)
            subprocess.run([helper, "group", shoot, "--output", analysis, "--cache-root",
                            os.path.join(work, "helper-cache"), "--max-time-gap-min", "5",
                            "--thumbnail-workers", "4", "--progress-format", "jsonl"],
                           check=True, stdout=subprocess.DEVNULL)
        for case in cases:
            state, way = case.split(":")
            times, notes = [], []
            for _ in range(runs):
                elapsed, note = one_run(app, env, work, state, way)
                notes.append(("%.0f" % elapsed if elapsed is not None else "-") + note)
                if elapsed is not None:
                    times.append(elapsed)
                time.sleep(0.5)
            if times:
                print("%-10s %-6s median %5.0f ms, %4.0f-%4.0f ms  (runs: %s; load %s)" % (
                    state, way, statistics.median(times), min(times), max(times),
                    ", ".join(notes), open("/proc/loadavg").read().split()[0]), flush=True)
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait()


if __name__ == "__main__":
    main()
