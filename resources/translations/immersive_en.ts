<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>Exit immersive review</source>
        <translation>Exit immersive review</translation>
    </message>
    <message>
        <source>No photo selected</source>
        <translation>No photo selected</translation>
    </message>
</context>
</TS>
