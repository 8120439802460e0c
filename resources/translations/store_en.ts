<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>No session</source>
        <translation>No session</translation>
    </message>
    <message>
        <source>Loaded analysis</source>
        <translation>Loaded analysis</translation>
    </message>
    <message>
        <source>Starting analysis for %@</source>
        <translation>Starting analysis for %@</translation>
    </message>
</context>
</TS>
