<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>The Brinvale analysis helper was not found at %@</source>
        <translation>The Brinvale analysis helper was not found at %@</translation>
    </message>
    <message>
        <source>Could not launch the Brinvale analysis helper: %@</source>
        <translation>Could not launch the Brinvale analysis helper: %@</translation>
    </message>
    <message>
        <source>The Brinvale analysis helper failed with exit code %d: %@</source>
        <translation>The Brinvale analysis helper failed with exit code %d: %@</translation>
    </message>
    <message>
        <source>Analysis finished but analysis.json was not found at %@</source>
        <translation>Analysis finished but analysis.json was not found at %@</translation>
    </message>
    <message>
        <source>The Brinvale analysis helper produced invalid output: %@</source>
        <translation>The Brinvale analysis helper produced invalid output: %@</translation>
    </message>
    <message>
        <source>Unknown helper error</source>
        <translation>Unknown helper error</translation>
    </message>
    <message>
        <source>Preparing photo previews</source>
        <translation>Preparing photo previews</translation>
    </message>
    <message>
        <source>Finding similar photos</source>
        <translation>Finding similar photos</translation>
    </message>
    <message>
        <source>Scoring photos and recommending picks</source>
        <translation>Scoring photos and recommending picks</translation>
    </message>
    <message>
        <source>Exporting group links</source>
        <translation>Exporting group links</translation>
    </message>
    <message>
        <source>Writing report</source>
        <translation>Writing report</translation>
    </message>
    <message>
        <source>RAW preview is ready</source>
        <translation>RAW preview is ready</translation>
    </message>
    <message>
        <source>Analysis pipeline complete</source>
        <translation>Analysis pipeline complete</translation>
    </message>
    <message>
        <source>Analysis Failed</source>
        <translation>Analysis Failed</translation>
    </message>
    <message>
        <source>No Analyzable Photos</source>
        <translation>No Analyzable Photos</translation>
    </message>
    <message>
        <source>Brinvale could not find any analyzable photos in this folder.</source>
        <translation>Brinvale could not find any analyzable photos in this folder.</translation>
    </message>
    <message>
        <source>Brinvale found %@ but no currently analyzable photos. Choose a folder with JPEG/PNG photos or convert these files before analyzing.</source>
        <translation>Brinvale found %@ but no currently analyzable photos. Choose a folder with JPEG/PNG photos or convert these files before analyzing.</translation>
    </message>
    <message>
        <source>Brinvale found %lld unsupported files. Choose a folder with JPEG/PNG photos or export supported copies first.</source>
        <translation>Brinvale found %lld unsupported files. Choose a folder with JPEG/PNG photos or export supported copies first.</translation>
    </message>
    <message>
        <source>Brinvale found %lld corrupt image files. Remove or repair them, then analyze the folder again.</source>
        <translation>Brinvale found %lld corrupt image files. Remove or repair them, then analyze the folder again.</translation>
    </message>
    <message>
        <source>Brinvale did not find any supported photos in this folder. Choose a folder containing JPEG or PNG photos.</source>
        <translation>Brinvale did not find any supported photos in this folder. Choose a folder containing JPEG or PNG photos.</translation>
    </message>
    <message>
        <source>%lld RAW</source>
        <translation>%lld RAW</translation>
    </message>
    <message>
        <source>%lld HEIC</source>
        <translation>%lld HEIC</translation>
    </message>
    <message>
        <source>%@ and %@</source>
        <translation>%@ and %@</translation>
    </message>
    <message>
        <source>Analysis Canceled</source>
        <translation>Analysis Canceled</translation>
    </message>
    <message>
        <source>Manual review remains available. Retry AI grouping when ready.</source>
        <translation>Manual review remains available. Retry AI grouping when ready.</translation>
    </message>
    <message>
        <source>Analysis File Damaged</source>
        <translation>Analysis File Damaged</translation>
    </message>
    <message>
        <source>Review State Damaged</source>
        <translation>Review State Damaged</translation>
    </message>
    <message>
        <source>Could Not Open Analysis</source>
        <translation>Could Not Open Analysis</translation>
    </message>
    <message>
        <source>Could not open %@: %@</source>
        <translation>Could not open %@: %@</translation>
    </message>
    <message>
        <source>Review Update Failed</source>
        <translation>Review Update Failed</translation>
    </message>
    <message>
        <source>Export Failed</source>
        <translation>Export Failed</translation>
    </message>
</context>
</TS>
