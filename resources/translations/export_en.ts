<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>Source photo does not exist: %@</source>
        <translation>Source photo does not exist: %@</translation>
    </message>
    <message>
        <source>No picked photos are available to copy.</source>
        <translation>No picked photos are available to copy.</translation>
    </message>
    <message>
        <source>No photos are available to send with KDE Connect.</source>
        <translation>No photos are available to send with KDE Connect.</translation>
    </message>
    <message>
        <source>KDE Connect is not available on this computer right now.</source>
        <translation>KDE Connect is not available on this computer right now.</translation>
    </message>
    <message>
        <source>Choose Folder for Copied Photos</source>
        <translation>Choose Folder for Copied Photos</translation>
    </message>
    <message>
        <source>Choose the exact folder where Brinvale should copy photos matching the current export rule.</source>
        <translation>Choose the exact folder where Brinvale should copy photos matching the current export rule.</translation>
    </message>
    <message>
        <source>Use This Folder</source>
        <translation>Use This Folder</translation>
    </message>
    <message>
        <source>Export Photos</source>
        <translation>Export Photos</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Export Method</source>
        <translation>Export Method</translation>
    </message>
    <message>
        <source>Copy to Folder</source>
        <translation>Copy to Folder</translation>
    </message>
    <message>
        <source>KDE Connect</source>
        <translation>KDE Connect</translation>
    </message>
    <message>
        <source>Rule</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>No destination folder selected</source>
        <translation>No destination folder selected</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Photo Preview</source>
        <translation>Photo Preview</translation>
    </message>
    <message>
        <source>Copy Photos</source>
        <translation>Copy Photos</translation>
    </message>
    <message>
        <source>Send with KDE Connect</source>
        <translation>Send with KDE Connect</translation>
    </message>
    <message>
        <source>KDE Connect Could Not Start</source>
        <translation>KDE Connect Could Not Start</translation>
    </message>
    <message>
        <source>Unknown KDE Connect error</source>
        <translation>Unknown KDE Connect error</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>%lld of %lld</source>
        <translation>%lld of %lld</translation>
    </message>
    <message>
        <source>Choose a Device</source>
        <translation>Choose a Device</translation>
    </message>
    <message>
        <source>Send the photos to:</source>
        <translation>Send the photos to:</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>This analysis names %@ as its photo folder, but it belongs to another folder, so nothing was exported.</source>
        <translation>This analysis names %@ as its photo folder, but it belongs to another folder, so nothing was exported.</translation>
    </message>
    <message>
        <source>Brinvale cannot tell which photo folder this analysis belongs to, so nothing was exported.</source>
        <translation>Brinvale cannot tell which photo folder this analysis belongs to, so nothing was exported.</translation>
    </message>
    <message>
        <source>The copy was stopped.</source>
        <translation>The copy was stopped.</translation>
    </message>
    <message>
        <source>KDE Connect sent %lld of %lld photos. Not sent: %@</source>
        <translation>KDE Connect sent %lld of %lld photos. Not sent: %@</translation>
    </message>
</context>
</TS>
