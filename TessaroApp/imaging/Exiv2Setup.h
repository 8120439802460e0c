#pragma once

// Readies exiv2 once per process before any thread parses metadata: the XMP
// toolkit set up, BMFF parsing on (HEIC and CR3 carry their EXIF in BMFF
// boxes, which exiv2 skips unless told), and its console messages off.
namespace Exiv2Setup {
void prepare();
}
