#!/usr/bin/env bash
# Unpacks the real photographs that the judgement's labelled set is made from,
# out of the Debian packages that carry them, into <folder>/sources, and lists
# them in <folder>/sources.txt as "<family> <photo>" in the order the set uses
# them (see make_judgement_set for what each family does to them). The packages
# are fetched with apt-get download and unpacked, not installed (scikit-image
# would pull in all of SciPy for a few pictures):
#   mate-backgrounds     nature photographs (flowers, a storm, water drops...)
#   python3-skimage      scikit-image's sample photographs (faces, a cat, a rocket...)
# and these are read where they are installed:
#   ukui-wallpapers      /usr/share/backgrounds: a calla, a goldfish, a city, a desert
#   libdlib-data's docs  /usr/share/doc/libdlib19.1/examples/faces: real faces with
#                        their 68 landmarks (the dlib model's own examples)
#   ../shared/testdata   two camera files (read in place, never copied)
# make_judgement_set also needs exiftool (libimage-exiftool-perl).
#
# usage: judgement_photos.sh <folder>
set -euo pipefail
folder="${1:?usage: $0 <folder>}"
testdata="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/../shared/testdata"
mkdir -p "$folder/debs" "$folder/sources"
cd "$folder/debs"
for package in mate-backgrounds python3-skimage; do
    ls ${package}_*.deb >/dev/null 2>&1 || apt-get download -q "$package"
done
for deb in *.deb; do dpkg-deb -x "$deb" "$folder/sources"; done
mate="$folder/sources/usr/share/backgrounds/mate"
nature="$mate/nature"
skimage="$folder/sources/usr/lib/python3/dist-packages/skimage/data"
ukui=/usr/share/backgrounds
faces=/usr/share/doc/libdlib19.1/examples/faces
{
    # The easy set of the first round: blur and exposure steps.
    for photo in "$nature/Aqua.jpg" "$nature/Blinds.jpg" "$nature/Dune.jpg" \
        "$nature/GreenMeadow.jpg" "$skimage/astronaut.png" "$nature/TwoWings.jpg" \
        "$skimage/coffee.png" "$nature/Wood.jpg" "$testdata/camera/DSC_3079.jpg" \
        "$skimage/chelsea.png" "$testdata/camera/exiv2-bug1199.webp"; do
        echo "classic $photo"
    done
    for photo in "$skimage/motorcycle_left.png" "$skimage/rocket.jpg" "$nature/TwoWings.jpg" \
        "$mate/abstract/Elephants.jpg" "$ukui/goldfish.png" "$ukui/city.png"; do
        echo "motion $photo"
    done
    for photo in "$nature/Dune.jpg" "$nature/Wood.jpg" "$skimage/coffee.png" \
        "$nature/GreenMeadow.jpg" "$skimage/astronaut.png" "$ukui/desert.png" \
        "$testdata/camera/DSC_3079.jpg" "$nature/Aqua.jpg"; do
        echo "noise $photo"
    done
    for photo in "$nature/Blinds.jpg" "$ukui/city.png" "$nature/Garden.jpg" \
        "$mate/abstract/Elephants.jpg" "$skimage/chelsea.png" "$skimage/motorcycle_right.png"; do
        echo "dark $photo"
    done
    for photo in "$nature/Dune.jpg" "$nature/LadyBird.jpg" "$skimage/coffee.png" \
        "$ukui/desert.png" "$skimage/astronaut.png" "$nature/TwoWings.jpg"; do
        echo "backlit $photo"
    done
    for photo in "$nature/FreshFlower.jpg" "$nature/YellowFlower.jpg" "$ukui/calla.png" \
        "$nature/Aqua.jpg" "$nature/LadyBird.jpg"; do
        echo "bright $photo"
    done
    for photo in "$nature/Storm.jpg" "$nature/RainDrops.jpg" "$ukui/goldfish.png" \
        "$nature/Wood.jpg" "$skimage/rocket.jpg"; do
        echo "darksubject $photo"
    done
    echo "faces $faces/testing_with_face_landmarks.xml"
    echo "faces $faces/training_with_face_landmarks.xml"
    for photo in "$nature/GreenMeadow.jpg" "$nature/Storm.jpg" "$skimage/coffee.png" \
        "$skimage/chelsea.png" "$mate/abstract/Elephants.jpg" "$testdata/camera/DSC_3079.jpg"; do
        echo "localtime $photo"
    done
    for photo in "$skimage/astronaut.png" "$nature/FreshFlower.jpg" "$nature/GreenMeadow.jpg" \
        "$skimage/coffee.png"; do
        echo "bw $photo"
    done
    # Two halves of one photograph: two subjects that share light, colour and lens.
    for photo in "$nature/Garden.jpg" "$nature/LadyBird.jpg" "$mate/abstract/Elephants.jpg" \
        "$ukui/desert.png"; do
        echo "lookalike $photo#left"
        echo "lookalike $photo#right"
    done
} >"$folder/sources.txt"
echo "$(wc -l <"$folder/sources.txt") source lines listed in $folder/sources.txt"
