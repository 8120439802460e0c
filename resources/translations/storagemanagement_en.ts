<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>The selected Brinvale session identifier is invalid.</source>
        <translation>The selected Brinvale session identifier is invalid.</translation>
    </message>
    <message>
        <source>Open another folder before deleting the current Brinvale session.</source>
        <translation>Open another folder before deleting the current Brinvale session.</translation>
    </message>
    <message>
        <source>Brinvale Storage</source>
        <translation>Brinvale Storage</translation>
    </message>
    <message>
        <source>Managed sessions on this computer</source>
        <translation>Managed sessions on this computer</translation>
    </message>
    <message>
        <source>Analysis</source>
        <translation>Analysis</translation>
    </message>
    <message>
        <source>Cache</source>
        <translation>Cache</translation>
    </message>
    <message>
        <source>Refresh storage usage</source>
        <translation>Refresh storage usage</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Calculating storage usage…</source>
        <translation>Calculating storage usage…</translation>
    </message>
    <message>
        <source>No Managed Sessions</source>
        <translation>No Managed Sessions</translation>
    </message>
    <message>
        <source>Brinvale has no managed analysis data on this computer.</source>
        <translation>Brinvale has no managed analysis data on this computer.</translation>
    </message>
    <message>
        <source>Folder-local session data stays with its photo folder and is not listed here.</source>
        <translation>Folder-local session data stays with its photo folder and is not listed here.</translation>
    </message>
    <message>
        <source>Clear Rebuildable Cache…</source>
        <translation>Clear Rebuildable Cache…</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>Photo Folder</source>
        <translation>Photo Folder</translation>
    </message>
    <message>
        <source>%@ analysis · %@ cache</source>
        <translation>%@ analysis · %@ cache</translation>
    </message>
    <message>
        <source>Open another folder before deleting this session</source>
        <translation>Open another folder before deleting this session</translation>
    </message>
    <message>
        <source>Delete Brinvale data for this session</source>
        <translation>Delete Brinvale data for this session</translation>
    </message>
    <message>
        <source>Source folder unavailable</source>
        <translation>Source folder unavailable</translation>
    </message>
    <message>
        <source>Show %@ in File Manager</source>
        <translation>Show %@ in File Manager</translation>
    </message>
    <message>
        <source>Delete Brinvale data for %@?</source>
        <translation>Delete Brinvale data for %@?</translation>
    </message>
    <message>
        <source>This removes Brinvale analysis, thumbnails, and cache. Original photos are never deleted.</source>
        <translation>This removes Brinvale analysis, thumbnails, and cache. Original photos are never deleted.</translation>
    </message>
    <message>
        <source>Delete Analysis Data</source>
        <translation>Delete Analysis Data</translation>
    </message>
    <message>
        <source>Clear all rebuildable cache?</source>
        <translation>Clear all rebuildable cache?</translation>
    </message>
    <message>
        <source>Cached AI embeddings will be recreated the next time a folder is analyzed. Saved picks and analysis results are kept.</source>
        <translation>Cached AI embeddings will be recreated the next time a folder is analyzed. Saved picks and analysis results are kept.</translation>
    </message>
    <message>
        <source>Clear Cache</source>
        <translation>Clear Cache</translation>
    </message>
    <message>
        <source>Storage Action Failed</source>
        <translation>Storage Action Failed</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unknown error</translation>
    </message>
</context>
</TS>
