<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>Default location</source>
        <translation>Default location</translation>
    </message>
    <message>
        <source>Manage Storage…</source>
        <translation>Manage Storage…</translation>
    </message>
    <message>
        <source>Privacy &amp; Diagnostics</source>
        <translation>Privacy &amp; Diagnostics</translation>
    </message>
    <message>
        <source>Share Crash Reports</source>
        <translation>Share Crash Reports</translation>
    </message>
    <message>
        <source>Share Anonymous Usage Analytics</source>
        <translation>Share Anonymous Usage Analytics</translation>
    </message>
    <message>
        <source>Crash reports and anonymous usage analytics are enabled by default and can be turned off independently. Reports never include photos, previews, filenames, paths, EXIF data, or AI embeddings.</source>
        <translation>Crash reports and anonymous usage analytics are enabled by default and can be turned off independently. Reports never include photos, previews, filenames, paths, EXIF data, or AI embeddings.</translation>
    </message>
    <message>
        <source>Privacy Policy…</source>
        <translation>Privacy Policy…</translation>
    </message>
    <message>
        <source>Review Shortcuts</source>
        <translation>Review Shortcuts</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Preset</translation>
    </message>
</context>
</TS>
