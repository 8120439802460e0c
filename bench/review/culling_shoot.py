#!/usr/bin/python3
"""Makes and reads the shoot of the culling benchmark.

make FOLDER [COUNT]   writes COUNT (177) camera-like JPEGs of 6000 x 4000 (24 MP)
                      made from real photographs, each with a coloured square
                      at its centre that tells it apart, and capture times one
                      second apart, one burst-like sequence. Files already
                      there are kept. Prints the mean file size.
make-mixed FOLDER [COUNT]
                      the same with one photo in five a portrait (real faces)
                      and one in five a camera RAW file shown by its embedded
                      preview (see below), the rest as above (copied from a
                      camera shoot made beside it, where it has them).
make-dcf FOLDER [COUNT]
                      the photos of a camera shoot (made beside FOLDER as
                      camera-shoot when missing), each with the 160 x 120 EXIF
                      thumbnail a camera writes by the DCF rule (the photo
                      letterboxed in black, quality 90), which is what a
                      camera's JPEG carries that the window can draw at once
                      before the helper made its thumbnails.
colour INDEX          prints the stamp colour of photo INDEX as "r g b".

The photographs are the nature photographs (and the elephants) of Debian's
mate-backgrounds, fetched with apt-get download into FOLDER.bases/debs and
unpacked there, not installed. Each is upscaled once to a little more than the
photos' size and given sensor-like grain (seeded Gaussian noise, so the same
shoot comes out each time): a camera's 24 MP JPEG is 8-12 MB because of fine
detail and grain, and an upscaled picture without them compresses to a tenth
of that, far lighter to read and decode. Every photo is a crop of one of these
bases, written at quality 92 with 4:2:0 chroma like a camera's.

The portraits are the real faces of dlib's examples (libdlib-data's
documentation), upscaled and grained like the others. The RAW files are copies
of the shared test data's Canon R6 CR3, whose raw data was removed but whose
1620 x 1080 JPEG preview remains: the preview is replaced in place by a crop of
a photograph with its stamp, padded with JPEG comments to the original's exact
length, and the capture time is rewritten in place, so that no box of the file
moves (exiftool cannot write a CR3 whose raw data is gone).

The stamp colours are a 6-level cube without its greys, so that JPEG noise and
scaling (a few levels) never turn one into another, and the views' own greys
are never taken for a photo.
"""
import glob
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

WIDTH, HEIGHT = 6000, 4000
BASE = (6400, 4400)
# Block-aligned (16 x 16 MCUs) around the centre, so it drops in losslessly.
STAMP_W, STAMP_H = 592, 608
STAMP_AT = (2704, 1696)
LEVELS = (0, 51, 102, 153, 204, 255)
PACKAGE = "mate-backgrounds"
# Photographs only: the package's other pictures are drawn artwork.
PHOTOGRAPHS = ("nature/Aqua.jpg", "nature/Garden.jpg", "nature/LadyBird.jpg",
               "nature/TwoWings.jpg", "nature/Wood.jpg", "nature/YellowFlower.jpg",
               "nature/Storm.jpg", "abstract/Elephants_5640x3172.jpg")
# Grain strength (ImageMagick's -attenuate for Gaussian noise): about ISO 800
# on a small-sensor camera, which puts the files at 8-12 MB.
GRAIN = 0.6


def palette():
    colours = []
    for r in LEVELS:
        for g in LEVELS:
            for b in LEVELS:
                if not (r == g == b):
                    colours.append((r, g, b))
    # Neighbours in the shoot differ in every channel where they can.
    return colours[::7] + [c for i, c in enumerate(colours) if i % 7]


def sources(bases):
    """The photographs, unpacked from the package fetched into bases/debs."""
    debs = os.path.join(bases, "debs")
    unpacked = os.path.join(bases, "unpacked")
    root = os.path.join(unpacked, "usr/share/backgrounds/mate")
    if not os.path.isdir(root):
        os.makedirs(debs, exist_ok=True)
        if not glob.glob(os.path.join(debs, PACKAGE + "_*.deb")):
            subprocess.run(["apt-get", "download", "-q", PACKAGE], cwd=debs, check=True,
                           stdout=subprocess.DEVNULL)
        deb = sorted(glob.glob(os.path.join(debs, PACKAGE + "_*.deb")))[-1]
        subprocess.run(["dpkg-deb", "-x", deb, unpacked + ".part"], check=True)
        os.rename(unpacked + ".part", unpacked)
    return [os.path.join(root, name) for name in PHOTOGRAPHS]


def make_base(bases, index, source):
    """The photograph upscaled once to a little more than the photos' size, with
    grain added after the upscaling, as a sensor adds it at full size."""
    base = os.path.join(bases, "base_%02d.jpg" % index)
    if not os.path.exists(base):
        # The default limits page a 24 MP Q16 image to disk, ten times slower.
        subprocess.run(["convert", "-limit", "memory", "2GiB", "-limit", "map", "4GiB",
                        "-limit", "thread", "1", source, "-filter", "Triangle", "-resize",
                        "%dx%d^" % BASE, "-gravity", "center", "-extent", "%dx%d" % BASE,
                        "-seed", str(1000 + index), "-attenuate", str(GRAIN),
                        "+noise", "Gaussian", "-quality", "92", "-sampling-factor", "2x2",
                        base + ".part.jpg"], check=True)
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
    # A few scenes, each shot many times over (other crops, mirrored), as bursts
    # are: upscaling a photograph and graining it is the slow part.
    srcs = sources(bases)
    with ThreadPoolExecutor(max_workers=4) as pool:
        made = list(pool.map(lambda args: make_base(bases, *args), enumerate(srcs)))
    with ThreadPoolExecutor(max_workers=4) as pool:
        jobs = [pool.submit(make_one, folder, bases, i, made[i % len(made)], i // len(made))
                for i in range(count)]
        new = [i for i, job in enumerate(jobs) if job.result()]
    if new:
        # Camera-like metadata and capture times a second apart, in one run.
        args = []
        for i in new:
            seconds = 10 * 3600 + i
            stamp = "2024:06:01 %02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60,
                                                   seconds % 60)
            args += ["-Make=Brinvale", "-Model=Bench 24", "-DateTimeOriginal=" + stamp,
                     "-overwrite_original", os.path.join(folder, "IMG_%04d.jpg" % (i + 1)),
                     "-execute"]
        subprocess.run(["exiftool", "-q", "-@", "-"], input="\n".join(args).encode(),
                       stdout=subprocess.DEVNULL, check=True)
    sizes = [os.path.getsize(os.path.join(folder, "IMG_%04d.jpg" % (i + 1)))
             for i in range(count)]
    print("shoot: %d photos of %d x %d, mean file size %.1f MB (%.1f-%.1f MB)" % (
        count, WIDTH, HEIGHT, sum(sizes) / len(sizes) / 1e6, min(sizes) / 1e6,
        max(sizes) / 1e6))


FACES = "/usr/share/doc/libdlib19.1/examples/faces"
PORTRAITS = ("bald_guys.jpg", "2008_001009.jpg", "2009_004587.jpg", "Tom_Cruise_avp_2014_4.jpg",
             "2007_007763.jpg", "2008_002470.jpg", "2008_004176.jpg", "2008_007676.jpg")
# The shared test data beside the clone, or where $CULLING_RAW says.
RAW = os.environ.get("CULLING_RAW") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "../../../shared/testdata/raw/Canon-R6-pruned.CR3")
RAW_DATE = b"2021:05:12 12:21:21"
PREVIEW = (1620, 1080)


def capture_time(index):
    seconds = 10 * 3600 + index
    return "2024:06:01 %02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def padded_jpeg(jpeg, length):
    """The JPEG grown to exactly `length` bytes by comment segments after its SOI."""
    pad = length - len(jpeg)
    segments = []
    while pad > 0:
        size = min(pad, 65537)
        if 0 < pad - size < 4:
            size -= 4
        data = size - 4
        segments.append(b"\xff\xfe" + (data + 2).to_bytes(2, "big") + b" " * data)
        pad -= size
    return jpeg[:2] + b"".join(segments) + jpeg[2:]


def make_raw(folder, bases, index, base, variant, original, preview):
    """A copy of the CR3 with a stamped preview cut from `base` and this photo's capture time."""
    name = os.path.join(folder, "IMG_%04d.CR3" % (index + 1))
    if os.path.exists(name):
        return
    r, g, b = palette()[index]
    w, h = PREVIEW
    # The stamp covers the same share of the frame as on the JPEGs.
    sw, sh = round(w * STAMP_W / WIDTH), round(h * STAMP_H / HEIGHT)
    x0, y0 = (w - sw) // 2, (h - sh) // 2
    ox = 16 * ((variant * 7) % ((BASE[0] - WIDTH) // 16))
    oy = 16 * ((variant * 5 + variant // 25) % ((BASE[1] - HEIGHT) // 16))
    for quality in range(92, 20, -6):
        jpeg = subprocess.run(
            ["convert", "-limit", "thread", "1", base, "-crop",
             "%dx%d+%d+%d" % (WIDTH, HEIGHT, ox, oy), "+repage", "-resize", "%dx%d!" % (w, h),
             "-fill", "rgb(%d,%d,%d)" % (r, g, b), "-draw",
             "rectangle %d,%d %d,%d" % (x0, y0, x0 + sw - 1, y0 + sh - 1), "-quality",
             str(quality), "-sampling-factor", "2x2", "-strip", "jpeg:-"],
            check=True, stdout=subprocess.PIPE).stdout
        if len(jpeg) <= len(preview) - 4:
            break
    else:
        sys.exit("the stamped preview does not fit in the CR3's")
    at = original.find(preview)
    data = bytearray(original)
    data[at:at + len(preview)] = padded_jpeg(jpeg, len(preview))
    data = bytes(data).replace(RAW_DATE, capture_time(index).encode())
    with open(name + ".part", "wb") as out:
        out.write(data)
    os.rename(name + ".part", name)


def copy_new(source, folder, name):
    target = os.path.join(folder, name)
    if os.path.exists(target):
        return False
    shutil.copyfile(os.path.join(source, name), target + ".part")
    os.rename(target + ".part", target)
    return True


def make_mixed(folder, count):
    os.makedirs(folder, exist_ok=True)
    bases = folder.rstrip("/") + ".bases"
    os.makedirs(bases, exist_ok=True)
    srcs = sources(bases)
    with ThreadPoolExecutor(max_workers=4) as pool:
        made = list(pool.map(lambda args: make_base(bases, *args), enumerate(srcs)))
        faces = list(pool.map(lambda args: make_base(bases, 100 + args[0], args[1]),
                              enumerate(os.path.join(FACES, p) for p in PORTRAITS)))
    original = open(RAW, "rb").read()
    preview = subprocess.run(["exiftool", "-b", "-PreviewImage", RAW], check=True,
                             stdout=subprocess.PIPE).stdout
    # exiftool hands over the preview's whole box, a few bytes past the JPEG's end
    # marker; a stamped JPEG padded to that length would end past the length the
    # box declares, and the readers would take it for a truncated one.
    end = preview.rfind(b"\xff\xd9")
    if end > 0:
        preview = preview[:end + 2]
    if not preview or original.find(preview) < 0:
        sys.exit("no preview found in " + RAW)
    kinds = ["jpeg", "jpeg", "jpeg", "face", "raw"]
    camera = os.path.join(os.path.dirname(folder.rstrip("/")), "camera-shoot")
    with ThreadPoolExecutor(max_workers=4) as pool:
        jobs = []
        for i in range(count):
            kind = kinds[i % len(kinds)]
            if kind == "raw":
                jobs.append((i, kind, pool.submit(make_raw, folder, bases, i, made[i % len(made)],
                                                  i // len(made), original, preview)))
            elif kind == "jpeg" and os.path.exists(os.path.join(camera, "IMG_%04d.jpg" % (i + 1))):
                # The camera shoot beside it holds the same photo: copied, tagged below.
                jobs.append((i, kind, pool.submit(copy_new, camera, folder, "IMG_%04d.jpg" % (i + 1))))
            else:
                base = faces[i % len(faces)] if kind == "face" else made[i % len(made)]
                jobs.append((i, kind, pool.submit(make_one, folder, bases, i, base,
                                                  i // len(made))))
        new = [i for i, kind, job in jobs if kind != "raw" and job.result()]
        for _, _, job in jobs:
            job.result()
    if new:
        args = []
        for i in new:
            args += ["-Make=Brinvale", "-Model=Bench 24", "-DateTimeOriginal=" + capture_time(i),
                     "-overwrite_original", os.path.join(folder, "IMG_%04d.jpg" % (i + 1)),
                     "-execute"]
        subprocess.run(["exiftool", "-q", "-@", "-"], input="\n".join(args).encode(),
                       stdout=subprocess.DEVNULL, check=True)
    print("shoot: %d photos, %d camera-like JPEGs of %d x %d, %d portraits, %d CR3 shown by "
          "their %d x %d preview" % (count, sum(1 for i in range(count) if i % 5 < 3), WIDTH,
                                      HEIGHT, sum(1 for i in range(count) if i % 5 == 3),
                                      sum(1 for i in range(count) if i % 5 == 4), *PREVIEW))


def dcf_thumbnail(source, target):
    """The 160 x 120 EXIF thumbnail of `source`, letterboxed as cameras make it."""
    if os.path.exists(target):
        return
    scaled = subprocess.run(["djpeg", "-scale", "1/8", source], check=True,
                            stdout=subprocess.PIPE).stdout
    subprocess.run(["convert", "ppm:-", "-resize", "160x120", "-background", "black",
                    "-gravity", "center", "-extent", "160x120", "-quality", "90",
                    "-sampling-factor", "2x1", "-strip", target + ".part.jpg"],
                   input=scaled, check=True)
    os.rename(target + ".part.jpg", target)


def make_dcf(folder, count):
    os.makedirs(folder, exist_ok=True)
    camera = os.path.join(os.path.dirname(folder.rstrip("/")), "camera-shoot")
    make(camera, count)
    thumbs = folder.rstrip("/") + ".thumbs"
    os.makedirs(thumbs, exist_ok=True)
    names = ["IMG_%04d.jpg" % (i + 1) for i in range(count)]
    with ThreadPoolExecutor(max_workers=4) as pool:
        for job in [pool.submit(dcf_thumbnail, os.path.join(camera, n), os.path.join(thumbs, n))
                    for n in names]:
            job.result()
        new = [n for n, job in [(n, pool.submit(copy_new, camera, folder, n)) for n in names]
               if job.result()]
    if new:
        args = []
        for n in new:
            args += ["-ThumbnailImage<=" + os.path.join(thumbs, n), "-overwrite_original",
                     os.path.join(folder, n), "-execute"]
        subprocess.run(["exiftool", "-q", "-@", "-"], input="\n".join(args).encode(),
                       stdout=subprocess.DEVNULL, check=True)
    sizes = [os.path.getsize(os.path.join(folder, n)) for n in names]
    print("shoot: %d photos of %d x %d with a 160 x 120 EXIF thumbnail, mean file size %.1f MB"
          % (count, WIDTH, HEIGHT, sum(sizes) / len(sizes) / 1e6))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 177)
    elif len(sys.argv) >= 3 and sys.argv[1] == "make-mixed":
        make_mixed(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 177)
    elif len(sys.argv) >= 3 and sys.argv[1] == "make-dcf":
        make_dcf(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 177)
    elif len(sys.argv) == 3 and sys.argv[1] == "colour":
        print(*palette()[int(sys.argv[2])])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
