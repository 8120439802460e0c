#!/usr/bin/env bash
# Lists the real photographs the property benchmark (judgement_properties) pairs
# with their own degraded copies, one path a line, into <folder>/property-photos.txt:
# every photograph of the labelled sets' tuning and reporting parts (unpacked by
# judgement_photos.sh into <folder>/sources), and photographs no labelled set uses:
#   lomiri-wallpapers-16.04   (installed) a beach, a dragonfly, a fig, brushes, a table,
#                             mountains, a bird lamp, a dog, a clock, a stream, a
#                             dandelion, a sunset
#   libdlib-data's docs       the photographs behind the faces' landmark files
#   python3-skimage           more of its sample photographs (brick, grass, gravel,
#                             coins, the moon, the Hubble deep field, a retina...)
#   mypaint-data-extras       more scanned papers and canvas
# Drawings and renders of these packages are left out.
#
# usage: judgement_property_photos.sh <folder>
set -euo pipefail
folder="${1:?usage: $0 <folder>}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/judgement_photos.sh" "$folder" >/dev/null
{
    # The labelled sets' photographs, once each ("#left"/"#right" halves and the
    # landmark files are read as their photographs below).
    cut -d' ' -f2- "$folder/sources.txt" "$folder/sources-reporting.txt" |
        sed 's/#\(left\|right\)$//' | grep -v '\.xml$' | awk '!seen[$0]++'
    for name in Bridge_by_Sander_Klootwijk Dragonfly_by_Bolly Picture_0B_by_freespace \
        Picture_1A_by_freespace Wine_by_Jakkub_Mede aitzgorri_by_Aitzol_Berasategi \
        free_by_Peter_Nerlich friends_by_Aitzol_Berasategi greentock_by_Peter_Nerlich \
        life_by_Aitzol_Berasategi picosdeeuropa_by_Aitzol_Berasategi \
        seeding_by_Clements_Engelhardt sunset_by_Aitzol_Berasategi; do
        echo "/usr/share/backgrounds/$name.jpg"
    done
    faces=/usr/share/doc/libdlib19.1/examples/faces
    for name in 2007_007763 2008_001009 2008_001322 2008_002079 2008_002470 2008_002506 \
        2008_004176 2008_007676 2009_004587 Tom_Cruise_avp_2014_4; do
        echo "$faces/$name.jpg"
    done
    skimage="$folder/sources/usr/lib/python3/dist-packages/skimage/data"
    for name in brick.png grass.png gravel.png coins.png moon.png camera.png \
        hubble_deep_field.jpg ihc.png retina.jpg page.png text.png; do
        echo "$skimage/$name"
    done
    paper="$folder/sources/usr/share/mypaint/backgrounds/ramon"
    for name in "HR_Canvas 02.png" "HR_WaterColor.png" "HR_PastelPaper 01.png" \
        "HR_SketchPaper.png" "HR_DecoPaper.png"; do
        echo "$paper/$name"
    done
} >"$folder/property-photos.txt"
missing=0
while IFS= read -r photo; do
    [[ -f "$photo" ]] || { echo "missing: $photo" >&2; missing=1; }
done <"$folder/property-photos.txt"
echo "$(wc -l <"$folder/property-photos.txt") photographs listed in $folder/property-photos.txt"
exit "$missing"
