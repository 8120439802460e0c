<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>No photo</source>
        <translation>No photo</translation>
    </message>
    <message>
        <source>Select a group</source>
        <translation>Select a group</translation>
    </message>
    <message>
        <source>No Photo Selected</source>
        <translation>No Photo Selected</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>Recommended</translation>
    </message>
    <message>
        <source>Preview only</source>
        <translation>Preview only</translation>
    </message>
    <message>
        <source>Exit photo loupe</source>
        <translation>Exit photo loupe</translation>
    </message>
    <message>
        <source>Inspect photo detail</source>
        <translation>Inspect photo detail</translation>
    </message>
    <message>
        <source>Enter photo loupe</source>
        <translation>Enter photo loupe</translation>
    </message>
    <message>
        <source>Enter immersive review</source>
        <translation>Enter immersive review</translation>
    </message>
    <message>
        <source>Photo loupe</source>
        <translation>Photo loupe</translation>
    </message>
    <message>
        <source>Photo preview</source>
        <translation>Photo preview</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Fit photo</source>
        <translation>Fit photo</translation>
    </message>
    <message>
        <source>Picked photo</source>
        <translation>Picked photo</translation>
    </message>
    <message>
        <source>No Photo</source>
        <translation>No Photo</translation>
    </message>
    <message>
        <source>Loading preview</source>
        <translation>Loading preview</translation>
    </message>
    <message>
        <source>Preview Unavailable</source>
        <translation>Preview Unavailable</translation>
    </message>
    <message>
        <source>Preview unavailable. The original file may be missing or corrupt.</source>
        <translation>Preview unavailable. The original file may be missing or corrupt.</translation>
    </message>
    <message>
        <source>Preview unavailable. This RAW file holds no preview that can be shown, and its raw data could not be developed.</source>
        <translation>Preview unavailable. This RAW file holds no preview that can be shown, and its raw data could not be developed.</translation>
    </message>
    <message>
        <source>Preview unavailable. The file is there, but its image could not be read.</source>
        <translation>Preview unavailable. The file is there, but its image could not be read.</translation>
    </message>
    <message>
        <source>Removed from Rated</source>
        <translation>Removed from Rated</translation>
    </message>
    <message>
        <source>Removed from Picked</source>
        <translation>Removed from Picked</translation>
    </message>
    <message>
        <source>Preview only · RAW is not analyzed or selectable</source>
        <translation>Preview only · RAW is not analyzed or selectable</translation>
    </message>
</context>
</TS>
