#!/usr/bin/python3
"""Presses Right every 100 ms in the focused window and watches which photo the
preview shows, by the colour of the stamp at its centre (see culling_shoot.py).

usage: culling_grabber.py KEYS [INTERVAL_MS]

The display is $DISPLAY. The preview's centre is found first: the largest square
patch of the first photo's stamp colour on the screen (a window opened afresh
shows the shoot's first photo). Then the Right key is sent through XTest
every INTERVAL_MS (100) while the centre pixel is read every few milliseconds.
The photo wanted after key k is the one k places after the photo shown at the
start, in the shoot's order. Prints one line of JSON: the share of keys whose
photo was on screen before the next key, the longest time one photo stayed on
screen while keys arrived, how many photos were never shown and the longest
run of them in a row, the most keys the photo on screen was behind the keys
sent, and how many
photos were seen out of the shoot's order (a wrong order makes the share
meaningless).
"""
import ctypes
import ctypes.util
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from culling_shoot import palette  # noqa: E402

TOLERANCE = 24  # per channel; stamp colours are 51 apart

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2
XK_RIGHT = 0xFF53

COLOURS = palette()


def photo_of(pixel):
    """The shoot index whose stamp colour the pixel has, or None."""
    r, g, b = (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255
    for index, (cr, cg, cb) in enumerate(COLOURS):
        if abs(r - cr) <= TOLERANCE and abs(g - cg) <= TOLERANCE and abs(b - cb) <= TOLERANCE:
            return index
    return None


class Screen:
    def __init__(self):
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("cannot open the display")
        self.root = x11.XDefaultRootWindow(self.display)
        self.right = x11.XKeysymToKeycode(self.display, XK_RIGHT)

    def pixel(self, x, y):
        image = x11.XGetImage(self.display, self.root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        value = x11.XGetPixel(image, 0, 0)
        x11.XDestroyImage(image)
        return value

    def find_stamp(self, first):
        """The centre of the largest square patch of the stamp colour of photo
        `first` (the one a fresh window opens at), or None."""
        width = x11.XDisplayWidth(self.display, 0)
        height = x11.XDisplayHeight(self.display, 0)
        image = x11.XGetImage(self.display, self.root, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
        step = 4
        points = set()
        for y in range(0, height, step):
            for x in range(0, width, step):
                if photo_of(x11.XGetPixel(image, x, y)) == first:
                    points.add((x, y))
        x11.XDestroyImage(image)
        # The stamp is a filled square patch of its own; the photo's own areas of
        # a similar colour (a dark sky for a dark stamp) and the window's colours
        # that happen to match one (a selected row, a button) are other shapes.
        best = None
        seen = set()
        for start in points:
            if start in seen:
                continue
            seen.add(start)
            patch, todo = [], [start]
            while todo:
                x, y = todo.pop()
                patch.append((x, y))
                for near in ((x + step, y), (x - step, y), (x, y + step), (x, y - step)):
                    if near in points and near not in seen:
                        seen.add(near)
                        todo.append(near)
            xs = sorted(p[0] for p in patch)
            ys = sorted(p[1] for p in patch)
            w, h = xs[-1] - xs[0] + step, ys[-1] - ys[0] + step
            # At least 24 pixels: the filmstrip's copies of the stamp are smaller.
            square = 0.7 <= w / h <= 1.4 and min(w, h) >= 24
            filled = len(patch) * step * step >= 0.8 * w * h
            if square and filled and (best is None or len(patch) > len(best)):
                best = patch
        if not best:
            return None
        xs = sorted(p[0] for p in best)
        ys = sorted(p[1] for p in best)
        return (xs[0] + xs[-1]) // 2, (ys[0] + ys[-1]) // 2

    def press_right(self):
        xtst.XTestFakeKeyEvent(self.display, self.right, 1, 0)
        xtst.XTestFakeKeyEvent(self.display, self.right, 0, 0)
        x11.XFlush(self.display)


def main():
    keys = int(sys.argv[1])
    interval = (int(sys.argv[2]) if len(sys.argv) > 2 else 100) / 1000.0
    screen = Screen()
    centre = None
    for _ in range(300):  # the first photo may take a while to come
        centre = screen.find_stamp(0)
        if centre and photo_of(screen.pixel(*centre)) is not None:
            break
        time.sleep(0.1)
    if not centre:
        sys.exit("no stamped photo on the screen")
    start = photo_of(screen.pixel(*centre))

    samples = []  # (seconds, photo index or None)
    key_times = []
    began = time.monotonic()
    next_key = began + 0.2
    end = began + 0.2 + keys * interval + 1.0
    while True:
        now = time.monotonic()
        if len(key_times) < keys and now >= next_key:
            screen.press_right()
            key_times.append(time.monotonic())
            next_key += interval
        samples.append((time.monotonic(), photo_of(screen.pixel(*centre))))
        if now >= end:
            break
        time.sleep(0.003)

    shown_in_time = 0
    ever_shown = set(index for _, index in samples if index is not None)
    for k, at in enumerate(key_times):
        wanted = start + k + 1
        until = key_times[k + 1] if k + 1 < len(key_times) else at + interval
        if any(at <= t < until and index == wanted for t, index in samples):
            shown_in_time += 1
    # The longest one photo (or nothing) stayed while keys arrived.
    longest, longest_at = 0.0, None
    run_start, run_photo = None, object()
    keys_end = key_times[-1] + interval if key_times else 0
    for t, index in samples:
        if t < key_times[0] or t > keys_end:
            continue
        if index != run_photo:
            run_start, run_photo = t, index
        if t - run_start > longest:
            longest, longest_at = t - run_start, run_photo
    wanted_photos = set(range(start + 1, start + 1 + len(key_times)))
    first_seen = []
    for _, index in samples:
        if index is not None and (not first_seen or first_seen[-1] != index):
            if index not in first_seen:
                first_seen.append(index)
    out_of_order = sum(1 for a, b in zip(first_seen, first_seen[1:]) if b < a)
    # The longest run of photos in a row that never came on screen: the keys
    # the user pressed without seeing what they stepped over.
    never_run = longest_never_run = 0
    for photo in range(start + 1, start + 1 + len(key_times)):
        never_run = 0 if photo in ever_shown else never_run + 1
        longest_never_run = max(longest_never_run, never_run)
    # How far the photo on screen fell behind the keys: at each sample, the
    # keys sent so far against the photo shown (1 while the photo of the last
    # key is on its way; the window's header, which counts the keys as the
    # window takes them, is never ahead of the keys sent).
    most_behind = 0
    sent = 0
    for t, index in samples:
        while sent < len(key_times) and key_times[sent] <= t:
            sent += 1
        if index is None or t > keys_end or sent == 0:
            continue
        if start <= index <= start + sent:
            most_behind = max(most_behind, start + sent - index)
    gaps = [b - a for a, b in zip(key_times, key_times[1:])]
    print(json.dumps({
        "keys": len(key_times),
        "shown_before_next_key": shown_in_time,
        "share": round(100.0 * shown_in_time / max(1, len(key_times)), 1),
        "longest_hold_ms": round(1000 * longest),
        "longest_hold_photo": longest_at,
        "never_shown_photos": sorted(wanted_photos - ever_shown),
        "never_shown": len(wanted_photos - ever_shown),
        "longest_never_shown_run": longest_never_run,
        "most_keys_behind": most_behind,
        "out_of_order": out_of_order,
        "samples": len(samples),
        "longest_key_gap_ms": round(1000 * max(gaps)) if gaps else 0,
        "start_photo": start,
    }))


if __name__ == "__main__":
    main()
