#!/usr/bin/env bash
# Unpacks the real photographs that the judgement's labelled sets are made from,
# out of the Debian packages that carry them, into <folder>/sources, and lists
# them as "<family> <photo>" in the order a set uses them (see make_judgement_set
# for what each family does to them), in two lists made from different
# photographs:
#   <folder>/sources.txt            the tuning part: the photographs the
#                                   judgement's constants were chosen on
#   <folder>/sources-reporting.txt  the reporting part: photographs it never saw,
#                                   whose figures the README gives
# The packages are fetched with apt-get download and unpacked, not installed
# (scikit-image would pull in all of SciPy for a few pictures):
#   mate-backgrounds             nature photographs (flowers, a storm, water drops...)
#   python3-skimage              scikit-image's sample photographs (faces, a cat, a rocket...)
#   plasma-workspace-wallpapers  photographs: a forest path, moss, boats, cups, a pier... (reporting)
#   lomiri-wallpapers-20.04      a nuthatch on tree bark (reporting)
#   mypaint-data-extras          scanned cork, canvas and rough paper (reporting)
#   ukui-wallpapers              a calla, a goldfish, a city, a desert
# and these are read where they are installed:
#   libdlib-data's docs  /usr/share/doc/libdlib19.1/examples/faces: real faces with
#                        their 68 landmarks (the dlib model's own examples); the
#                        training file's faces tune, the testing file's report
#   ../shared/testdata   two camera files (read in place, never copied)
# make_judgement_set also needs exiftool (libimage-exiftool-perl).
#
# usage: judgement_photos.sh <folder>
set -euo pipefail
folder="${1:?usage: $0 <folder>}"
# The shared test data beside the repository (BRINVALE_TESTDATA for a worktree elsewhere).
testdata="${BRINVALE_TESTDATA:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/../shared/testdata}"
mkdir -p "$folder/debs" "$folder/sources"
cd "$folder/debs"
for package in mate-backgrounds python3-skimage plasma-workspace-wallpapers \
    lomiri-wallpapers-20.04 mypaint-data-extras ukui-wallpapers; do
    ls ${package}_*.deb >/dev/null 2>&1 || apt-get download -q "$package"
done
for deb in *.deb; do dpkg-deb -x "$deb" "$folder/sources"; done
mate="$folder/sources/usr/share/backgrounds/mate"
nature="$mate/nature"
skimage="$folder/sources/usr/lib/python3/dist-packages/skimage/data"
ukui="$folder/sources/usr/share/backgrounds"
faces=/usr/share/doc/libdlib19.1/examples/faces
family() {
    local name="$1"
    shift
    for photo in "$@"; do echo "$name $photo"; done
}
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
    # The causes the first sets missed: fine texture against blurred siblings,
    # a majority sharing an exposure fault, focus or motion on the subject only,
    # clipping differences, colour casts and heavy recompression.
    for photo in "$nature/Wood.jpg" "$mate/abstract/Elephants.jpg" "$skimage/chelsea.png" \
        "$nature/GreenMeadow.jpg" "$nature/Blinds.jpg" "$skimage/coffee.png"; do
        echo "texture $photo"
    done
    for photo in "$nature/Aqua.jpg" "$nature/Dune.jpg" "$nature/TwoWings.jpg" \
        "$skimage/chelsea.png" "$nature/Garden.jpg" "$ukui/city.png" "$skimage/astronaut.png"; do
        echo "majority $photo"
    done
    for photo in "$skimage/chelsea.png" "$nature/LadyBird.jpg" "$skimage/astronaut.png" \
        "$skimage/coffee.png" "$ukui/goldfish.png" "$skimage/motorcycle_left.png"; do
        echo "subjectfocus $photo"
    done
    for photo in "$skimage/rocket.jpg" "$nature/LadyBird.jpg" "$ukui/goldfish.png" \
        "$skimage/chelsea.png" "$nature/TwoWings.jpg"; do
        echo "subjectmotion $photo"
    done
    for photo in "$nature/Dune.jpg" "$ukui/desert.png" "$nature/Aqua.jpg" "$ukui/calla.png" \
        "$skimage/coffee.png"; do
        echo "clipping $photo"
    done
    for photo in "$nature/GreenMeadow.jpg" "$nature/Dune.jpg" "$skimage/astronaut.png" \
        "$skimage/coffee.png" "$nature/Storm.jpg" "$ukui/city.png"; do
        echo "cast $photo"
    done
    for photo in "$nature/Aqua.jpg" "$nature/Garden.jpg" "$ukui/city.png" "$skimage/chelsea.png" \
        "$nature/Wood.jpg" "$skimage/astronaut.png"; do
        echo "recompress $photo"
    done
    # The causes of the fourth round: a scene's own key, grain beside a nearly
    # noiseless frame, a saturated subject clipping in one channel and the
    # intended frame saved again. (Listed last, so the scenes above stay as they
    # were for a seed.)
    family palekey "$nature/FreshFlower.jpg" "$ukui/calla.png" "$nature/Aqua.jpg" \
        "$nature/Dune.jpg" "$nature/YellowFlower.jpg"
    family darkkey "$nature/Storm.jpg" "$nature/RainDrops.jpg" "$ukui/city.png" \
        "$nature/Wood.jpg" "$ukui/goldfish.png"
    family saturated "$nature/LadyBird.jpg" "$ukui/goldfish.png" "$nature/YellowFlower.jpg" \
        "$skimage/astronaut.png" "$skimage/coffee.png"
    family cleangrain "$nature/Dune.jpg" "$nature/Wood.jpg" "$nature/GreenMeadow.jpg" \
        "$skimage/coffee.png" "$skimage/chelsea.png"
    family secondsave "$nature/Aqua.jpg" "$nature/Garden.jpg" "$skimage/chelsea.png" \
        "$nature/Wood.jpg" "$skimage/astronaut.png" "$nature/TwoWings.jpg"
} >"$folder/sources.txt"

# The reporting part: none of the photographs above.
plasma="$folder/sources/usr/share/wallpapers"
wall() { ls "$plasma/$1/contents/images/"* | sort | tail -n 1; }
leaf="$(wall FallenLeaf)" path="$(wall Path)" fog="$(wall DarkestHour)" dusk="$(wall summer_1am)"
boats="$(wall EveningGlow)" grey="$(wall Grey)" kite="$(wall Kite)" cups="$(wall ColorfulCups)"
moss="$(wall OneStandsOut)" pier="$(wall ColdRipple)" deck="$(wall BytheWater)"
autumn="$(wall Autumn)"
bird="$folder/sources/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg"
paper="$folder/sources/usr/share/mypaint/backgrounds/ramon"
cork="$paper/HR_Cork.png" canvas="$paper/HR_Canvas 01.png" rough="$paper/HR_RoughPaper.png"
{
    family classic "$leaf" "$path" "$boats" "$bird" "$cups" "$deck" "$grey" "$dusk"
    family motion "$kite" "$bird" "$boats" "$cups" "$grey"
    family noise "$path" "$pier" "$deck" "$leaf" "$kite" "$boats"
    family dark "$grey" "$cups" "$moss" "$bird" "$leaf"
    family backlit "$bird" "$cups" "$leaf" "$boats" "$path"
    family bright "$pier" "$kite" "$deck" "$grey" "$fog"
    family darksubject "$dusk" "$fog" "$path" "$moss" "$boats"
    echo "faces $faces/testing_with_face_landmarks.xml"
    family localtime "$leaf" "$kite" "$grey" "$deck"
    family bw "$bird" "$boats" "$cups"
    for photo in "$path" "$cups" "$moss" "$boats"; do
        echo "lookalike $photo#left"
        echo "lookalike $photo#right"
    done
    family texture "$moss" "$path" "$cork" "$canvas" "$bird" "$autumn" "$rough"
    family majority "$leaf" "$pier" "$kite" "$deck" "$boats" "$grey" "$bird"
    family subjectfocus "$leaf" "$bird" "$cups" "$boats" "$moss" "$grey"
    family subjectmotion "$kite" "$bird" "$leaf" "$cups" "$deck"
    family clipping "$pier" "$kite" "$dusk" "$deck" "$grey"
    family cast "$path" "$grey" "$pier" "$leaf" "$bird" "$cups"
    family recompress "$kite" "$path" "$boats" "$bird" "$fog" "$dusk"
    family palekey "$fog" "$grey" "$pier" "$kite" "$deck"
    family darkkey "$dusk" "$moss" "$boats" "$path" "$bird"
    family saturated "$cups" "$leaf" "$autumn" "$boats" "$kite"
    family cleangrain "$path" "$leaf" "$deck" "$cups" "$bird"
    family secondsave "$kite" "$path" "$boats" "$bird" "$cups" "$leaf"
} >"$folder/sources-reporting.txt"
for list in sources.txt sources-reporting.txt; do
    echo "$(wc -l <"$folder/$list") source lines listed in $folder/$list"
done
