<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>Space / P</source>
        <translation>Space / P</translation>
    </message>
    <message>
        <source>Previous / Next Photo</source>
        <translation>Previous / Next Photo</translation>
    </message>
    <message>
        <source>Left / Right Arrow</source>
        <translation>Left / Right Arrow</translation>
    </message>
    <message>
        <source>Previous / Next Group</source>
        <translation>Previous / Next Group</translation>
    </message>
    <message>
        <source>Up / Down Arrow</source>
        <translation>Up / Down Arrow</translation>
    </message>
    <message>
        <source>Clear / Set Rating</source>
        <translation>Clear / Set Rating</translation>
    </message>
    <message>
        <source>Pick / Unpick</source>
        <translation>Pick / Unpick</translation>
    </message>
    <message>
        <source>Photo Loupe</source>
        <translation>Photo Loupe</translation>
    </message>
    <message>
        <source>Immersive Review</source>
        <translation>Immersive Review</translation>
    </message>
    <message>
        <source>Exit Immersive Review</source>
        <translation>Exit Immersive Review</translation>
    </message>
    <message>
        <source>Enter Immersive Review</source>
        <translation>Enter Immersive Review</translation>
    </message>
    <message>
        <source>Exit Photo Loupe</source>
        <translation>Exit Photo Loupe</translation>
    </message>
    <message>
        <source>Enter Photo Loupe</source>
        <translation>Enter Photo Loupe</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>Review</translation>
    </message>
    <message>
        <source>Previous Photo</source>
        <translation>Previous Photo</translation>
    </message>
    <message>
        <source>Next Photo</source>
        <translation>Next Photo</translation>
    </message>
    <message>
        <source>Previous Group</source>
        <translation>Previous Group</translation>
    </message>
    <message>
        <source>Next Group</source>
        <translation>Next Group</translation>
    </message>
    <message>
        <source>Rating</source>
        <translation>Rating</translation>
    </message>
    <message>
        <source>Clear Rating</source>
        <translation>Clear Rating</translation>
    </message>
    <message>
        <source>star.count.one</source>
        <translation>%lld Star</translation>
    </message>
    <message>
        <source>star.count.other</source>
        <translation>%lld Stars</translation>
    </message>
    <message>
        <source>Open Photo Folder…</source>
        <translation>Open Photo Folder…</translation>
    </message>
    <message>
        <source>Export Selection…</source>
        <translation>Export Selection…</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Overview</translation>
    </message>
    <message>
        <source>Selections</source>
        <translation>Selections</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Grouped</source>
        <translation>Grouped</translation>
    </message>
    <message>
        <source>Ungrouped</source>
        <translation>Ungrouped</translation>
    </message>
    <message>
        <source>Double-click to open in File Manager</source>
        <translation>Double-click to open in File Manager</translation>
    </message>
    <message>
        <source>photo.count.one</source>
        <translation>%lld photo</translation>
    </message>
    <message>
        <source>photo.count.other</source>
        <translation>%lld photos</translation>
    </message>
    <message>
        <source>pick.count.one</source>
        <translation>%lld pick</translation>
    </message>
    <message>
        <source>pick.count.other</source>
        <translation>%lld picks</translation>
    </message>
    <message>
        <source> · </source>
        <translation> · </translation>
    </message>
    <message>
        <source>Cancel Analysis</source>
        <translation>Cancel Analysis</translation>
    </message>
    <message>
        <source>%lld percent</source>
        <translation>%lld percent</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>In progress</translation>
    </message>
</context>
</TS>
