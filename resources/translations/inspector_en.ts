<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>Photo Details</source>
        <translation>Photo Details</translation>
    </message>
    <message>
        <source>Hide photo details</source>
        <translation>Hide photo details</translation>
    </message>
    <message>
        <source>Shooting Info</source>
        <translation>Shooting Info</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>Shutter</source>
        <translation>Shutter</translation>
    </message>
    <message>
        <source>Aperture</source>
        <translation>Aperture</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>Focal Length</translation>
    </message>
    <message>
        <source>Exposure Bias</source>
        <translation>Exposure Bias</translation>
    </message>
    <message>
        <source>Captured</source>
        <translation>Captured</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>Lens</source>
        <translation>Lens</translation>
    </message>
    <message>
        <source>No Photo Selected</source>
        <translation>No Photo Selected</translation>
    </message>
    <message>
        <source>Histogram unavailable</source>
        <translation>Histogram unavailable</translation>
    </message>
    <message>
        <source>Loading histogram</source>
        <translation>Loading histogram</translation>
    </message>
    <message>
        <source>Exposure Check</source>
        <translation>Exposure Check</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>Shadows</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>Filename</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Dimensions</source>
        <translation>Dimensions</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>File Size</translation>
    </message>
    <message>
        <source>Color Profile</source>
        <translation>Color Profile</translation>
    </message>
    <message>
        <source>Show photo in File Manager</source>
        <translation>Show photo in File Manager</translation>
    </message>
    <message>
        <source>Copy photo path</source>
        <translation>Copy photo path</translation>
    </message>
    <message>
        <source>RGB Histogram</source>
        <translation>RGB Histogram</translation>
    </message>
    <message>
        <source>Resize photo details</source>
        <translation>Resize photo details</translation>
    </message>
    <message>
        <source>Zero KB</source>
        <translation>Zero KB</translation>
    </message>
</context>
</TS>
