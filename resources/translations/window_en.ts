<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>Analysis Storage</source>
        <translation>Analysis Storage</translation>
    </message>
    <message>
        <source>Storage location</source>
        <translation>Storage location</translation>
    </message>
    <message>
        <source>Unchanged photos will reuse their existing AI analysis.</source>
        <translation>Unchanged photos will reuse their existing AI analysis.</translation>
    </message>
    <message>
        <source>Use this as the default storage location</source>
        <translation>Use this as the default storage location</translation>
    </message>
    <message>
        <source>Original photos remain unchanged.</source>
        <translation>Original photos remain unchanged.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Analyze</source>
        <translation>Analyze</translation>
    </message>
    <message>
        <source>Analyze Again</source>
        <translation>Analyze Again</translation>
    </message>
    <message>
        <source>Open Existing</source>
        <translation>Open Existing</translation>
    </message>
    <message>
        <source>Open Previous</source>
        <translation>Open Previous</translation>
    </message>
    <message>
        <source>Update Analysis</source>
        <translation>Update Analysis</translation>
    </message>
    <message>
        <source>Rebuild Analysis</source>
        <translation>Rebuild Analysis</translation>
    </message>
    <message>
        <source>Existing analysis is up to date</source>
        <translation>Existing analysis is up to date</translation>
    </message>
    <message>
        <source>Update analysis to include RAW photos</source>
        <translation>Update analysis to include RAW photos</translation>
    </message>
    <message>
        <source>Existing analysis needs to be rebuilt</source>
        <translation>Existing analysis needs to be rebuilt</translation>
    </message>
    <message>
        <source>new.photos.count.one</source>
        <translation>Found %lld new photo</translation>
    </message>
    <message>
        <source>new.photos.count.other</source>
        <translation>Found %lld new photos</translation>
    </message>
    <message>
        <source>Found changes: %lld new, %lld removed, %lld modified</source>
        <translation>Found changes: %lld new, %lld removed, %lld modified</translation>
    </message>
    <message>
        <source>Analyze Photo Folder</source>
        <translation>Analyze Photo Folder</translation>
    </message>
    <message>
        <source>Choose a local folder of photos to analyze with Brinvale.</source>
        <translation>Choose a local folder of photos to analyze with Brinvale.</translation>
    </message>
    <message>
        <source>Drop one folder at a time.</source>
        <translation>Drop one folder at a time.</translation>
    </message>
    <message>
        <source>Only folders can be analyzed.</source>
        <translation>Only folders can be analyzed.</translation>
    </message>
    <message>
        <source>Analyze a local folder to group similar photos. Originals stay in place.</source>
        <translation>Analyze a local folder to group similar photos. Originals stay in place.</translation>
    </message>
    <message>
        <source>Choose Folder</source>
        <translation>Choose Folder</translation>
    </message>
    <message>
        <source>or drag a folder here</source>
        <translation>or drag a folder here</translation>
    </message>
    <message>
        <source>Drop the Folder to Open It</source>
        <translation>Drop the Folder to Open It</translation>
    </message>
    <message>
        <source>Choose a Photo Folder</source>
        <translation>Choose a Photo Folder</translation>
    </message>
    <message>
        <source>Preparing Photos</source>
        <translation>Preparing Photos</translation>
    </message>
    <message>
        <source>Photos will appear as Brinvale finds them.</source>
        <translation>Photos will appear as Brinvale finds them.</translation>
    </message>
    <message>
        <source>Retry Analysis</source>
        <translation>Retry Analysis</translation>
    </message>
    <message>
        <source>Copy Diagnostics</source>
        <translation>Copy Diagnostics</translation>
    </message>
    <message>
        <source>No Photos Copied</source>
        <translation>No Photos Copied</translation>
    </message>
    <message>
        <source>Photos Copied</source>
        <translation>Photos Copied</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>Copy Path</source>
        <translation>Copy Path</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>%@ • %@</source>
        <translation>%@ • %@</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>Copy Selection</source>
        <translation>Copy Selection</translation>
    </message>
    <message>
        <source>Copy photos matching the current export rule to a new folder</source>
        <translation>Copy photos matching the current export rule to a new folder</translation>
    </message>
    <message>
        <source>Show photo details</source>
        <translation>Show photo details</translation>
    </message>
    <message>
        <source>Analysis Complete</source>
        <translation>Analysis Complete</translation>
    </message>
    <message>
        <source>Start from First Group</source>
        <translation>Start from First Group</translation>
    </message>
    <message>
        <source>Stay in Current Group</source>
        <translation>Stay in Current Group</translation>
    </message>
    <message>
        <source>The photo you were viewing is now in %@. Choose where to continue reviewing.</source>
        <translation>The photo you were viewing is now in %@. Choose where to continue reviewing.</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Show Sidebar</source>
        <translation>Show Sidebar</translation>
    </message>
    <message>
        <source>Hide Sidebar</source>
        <translation>Hide Sidebar</translation>
    </message>
    <message>
        <source>Your photos stay on this Computer</source>
        <translation>Your photos stay on this computer</translation>
    </message>
    <message>
        <source>Brinvale processes photos and AI analysis locally. Diagnostics are limited, privacy-safe, and under your control.</source>
        <translation>Brinvale processes photos and AI analysis locally. Diagnostics are limited, privacy-safe, and under your control.</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
</context>
</TS>
