<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>Stopping the previous analysis</source>
        <translation>Stopping the previous analysis</translation>
    </message>
    <message>
        <source>Another analysis of this folder is already running.</source>
        <translation>Another analysis of this folder is already running.</translation>
    </message>
</context>
</TS>
