#!/usr/bin/python3
"""Makes and reads the shoot of the culling benchmark.

make FOLDER [COUNT]   writes COUNT (177) camera-sized JPEGs (6000 x 4000, 24 MP)
                      cut from the desktop backgrounds in /usr/share/backgrounds
                      (upscaled once each into FOLDER.bases), each with a
                      coloured square at its centre that tells it apart, and a
                      capture time two seconds after the last one's. Files
                      already there are kept.
colour INDEX          prints the stamp colour of photo INDEX as "r g b".

The stamp colours are a 6-level cube without its greys, so that JPEG noise and
scaling (a few levels) never turn one into another, and the views' own greys
are never taken for a photo.
"""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

WIDTH, HEIGHT = 6000, 4000
BASE = (6400, 4400)
# Block-aligned (16 x 16 MCUs) around the centre, so it drops in losslessly.
STAMP_W, STAMP_H = 592, 608
STAMP_AT = (2704, 1696)
LEVELS = (0, 51, 102, 153, 204, 255)


def palette():
    colours = []
    for r in LEVELS:
        for g in LEVELS:
            for b in LEVELS:
                if not (r == g == b):
                    colours.append((r, g, b))
    # Neighbours in the shoot differ in every channel where they can.
    return colours[::7] + [c for i, c in enumerate(colours) if i % 7]


def sources():
    found = []
    for root, _, files in os.walk("/usr/share/backgrounds"):
        for name in sorted(files):
            if name.lower().endswith((".jpg", ".jpeg", ".png", ".webp")):
                path = os.path.join(root, name)
                found.append(path)
    found.sort()
    # Tiny icons are not photographs.
    return [p for p in found if os.path.getsize(p) > 200_000]


def make_base(bases, source):
    """The source upscaled once to a little more than the photos' size."""
    base = os.path.join(bases, os.path.basename(source).rsplit(".", 1)[0] + ".jpg")
    if not os.path.exists(base):
        # The default limits page a 24 MP Q16 image to disk, ten times slower.
        subprocess.run(["convert", "-limit", "memory", "2GiB", "-limit", "map", "4GiB",
                        "-limit", "thread", "1", source, "-filter", "Triangle", "-resize",
                        "%dx%d^" % BASE, "-gravity", "center", "-extent", "%dx%d" % BASE,
                        "-quality", "92", "-sampling-factor", "2x2", base + ".part.jpg"],
                       check=True)
        os.rename(base + ".part.jpg", base)
    return base


def make_stamp(bases, index):
    """A block-aligned JPEG of the stamp colour, dropped losslessly into a photo."""
    stamp = os.path.join(bases, "stamp_%03d.jpg" % index)
    if not os.path.exists(stamp):
        r, g, b = palette()[index]
        ppm = b"P6 %d %d 255\n" % (STAMP_W, STAMP_H) + bytes((r, g, b)) * (STAMP_W * STAMP_H)
        subprocess.run(["cjpeg", "-quality", "92", "-sample", "2x2", "-outfile", stamp],
                       input=ppm, check=True)
    return stamp


def make_one(folder, bases, index, base, variant):
    """Another crop of the base, mirrored every other time, with its stamp: lossless
    JPEG operations, so a shoot takes seconds once the bases exist."""
    name = os.path.join(folder, "IMG_%04d.jpg" % (index + 1))
    if os.path.exists(name):
        return False
    # 25 x 25 block-aligned offsets, every other one mirrored: 50 distinct crops.
    ox = 16 * ((variant * 7) % ((BASE[0] - WIDTH) // 16))
    oy = 16 * ((variant * 5 + variant // 25) % ((BASE[1] - HEIGHT) // 16))
    cropped = name + ".crop.jpg"
    args = ["jpegtran", "-copy", "none", "-crop", "%dx%d+%d+%d" % (WIDTH, HEIGHT, ox, oy)]
    if variant % 2:
        args += ["-flip", "horizontal"]
    subprocess.run(args + ["-outfile", cropped, base], check=True)
    subprocess.run(["jpegtran", "-copy", "none", "-drop", "+%d+%d" % STAMP_AT,
                    make_stamp(bases, index), "-outfile", name + ".part.jpg", cropped],
                   check=True)
    os.remove(cropped)
    os.rename(name + ".part.jpg", name)
    return True


def make(folder, count):
    os.makedirs(folder, exist_ok=True)
    bases = folder.rstrip("/") + ".bases"
    os.makedirs(bases, exist_ok=True)
    # Five scenes, each shot many times over (other crops, mirrored), as bursts
    # are: upscaling a source is the slow part of making the shoot.
    srcs = sources()[:5]
    with ThreadPoolExecutor(max_workers=4) as pool:
        made = list(pool.map(lambda source: make_base(bases, source), srcs))
    with ThreadPoolExecutor(max_workers=4) as pool:
        jobs = [pool.submit(make_one, folder, bases, i, made[i % len(made)], i // len(made))
                for i in range(count)]
        new = [i for i, job in enumerate(jobs) if job.result()]
    if not new:
        return
    # Camera-like metadata and capture times two seconds apart, in one run.
    args = []
    for i in new:
        seconds = 10 * 3600 + 2 * i
        stamp = "2024:06:01 %02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)
        args += ["-Make=Brinvale", "-Model=Bench 24", "-DateTimeOriginal=" + stamp,
                 "-overwrite_original", os.path.join(folder, "IMG_%04d.jpg" % (i + 1)),
                 "-execute"]
    subprocess.run(["exiftool", "-q", "-@", "-"], input="\n".join(args).encode(),
                   stdout=subprocess.DEVNULL, check=True)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 177)
    elif len(sys.argv) == 3 and sys.argv[1] == "colour":
        print(*palette()[int(sys.argv[2])])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
