<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>Follow System</source>
        <translation>Follow System</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Simplified Chinese</source>
        <translation>Simplified Chinese</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Scanning photos</source>
        <translation>Scanning photos</translation>
    </message>
    <message>
        <source>Building thumbnails</source>
        <translation>Building thumbnails</translation>
    </message>
    <message>
        <source>Analyzing visual similarity</source>
        <translation>Analyzing visual similarity</translation>
    </message>
    <message>
        <source>Grouping similar photos</source>
        <translation>Grouping similar photos</translation>
    </message>
    <message>
        <source>Writing results</source>
        <translation>Writing results</translation>
    </message>
    <message>
        <source>End of Review</source>
        <translation>End of Review</translation>
    </message>
    <message>
        <source>You are at the last photo in the last group.</source>
        <translation>You are at the last photo in the last group.</translation>
    </message>
    <message>
        <source>copied.count.one</source>
        <translation>%lld copied</translation>
    </message>
    <message>
        <source>copied.count.other</source>
        <translation>%lld copied</translation>
    </message>
    <message>
        <source>skipped.count.one</source>
        <translation>%lld skipped</translation>
    </message>
    <message>
        <source>skipped.count.other</source>
        <translation>%lld skipped</translation>
    </message>
    <message>
        <source>failed.count.one</source>
        <translation>%lld failed</translation>
    </message>
    <message>
        <source>failed.count.other</source>
        <translation>%lld failed</translation>
    </message>
    <message>
        <source>photo.match.count.one</source>
        <translation>%lld matching photo</translation>
    </message>
    <message>
        <source>photo.match.count.other</source>
        <translation>%lld matching photos</translation>
    </message>
    <message>
        <source>total.count.one</source>
        <translation>%lld in total</translation>
    </message>
    <message>
        <source>total.count.other</source>
        <translation>%lld in total</translation>
    </message>
    <message>
        <source>rated.count.one</source>
        <translation>%lld rated</translation>
    </message>
    <message>
        <source>rated.count.other</source>
        <translation>%lld rated</translation>
    </message>
    <message>
        <source>photo.ready.count.one</source>
        <translation>%lld photo ready</translation>
    </message>
    <message>
        <source>photo.ready.count.other</source>
        <translation>%lld photos ready</translation>
    </message>
</context>
</TS>
