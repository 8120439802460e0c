#!/usr/bin/env bash
# Unpacks the real photographs that the judgement's labelled set is made from,
# out of the Debian packages that carry them, into <folder>/sources, and lists
# them in <folder>/sources.txt in the order the set uses them. The packages are
# fetched with apt-get download and unpacked, not installed (scikit-image would
# pull in all of SciPy for a few pictures).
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
nature="$folder/sources/usr/share/backgrounds/mate/nature"
skimage="$folder/sources/usr/lib/python3/dist-packages/skimage/data"
{
    for name in Aqua Blinds Dune FreshFlower GreenMeadow RainDrops Storm TwoWings Wood \
        YellowFlower; do
        echo "$nature/$name.jpg"
    done
    # Two halves of one photograph: two scenes that share light, colour and lens.
    echo "$nature/Garden.jpg#left"
    echo "$nature/Garden.jpg#right"
    echo "$nature/LadyBird.jpg#left"
    echo "$nature/LadyBird.jpg#right"
    for name in astronaut chelsea coffee motorcycle_left; do echo "$skimage/$name.png"; done
    echo "$skimage/rocket.jpg"
    echo "$testdata/camera/DSC_3079.jpg"
    echo "$testdata/camera/exiv2-bug1199.webp"
} >"$folder/sources.txt"
echo "$(wc -l <"$folder/sources.txt") source photos listed in $folder/sources.txt"
