<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>All Photos</source>
        <translation>All Photos</translation>
    </message>
    <message>
        <source>New Photos</source>
        <translation>New Photos</translation>
    </message>
    <message>
        <source>Ungrouped</source>
        <translation>Ungrouped</translation>
    </message>
    <message>
        <source>RAW Preview</source>
        <translation>RAW Preview</translation>
    </message>
    <message>
        <source>Group %@</source>
        <translation>Group %@</translation>
    </message>
    <message>
        <source>The data couldn’t be read because it is missing.</source>
        <translation>The data couldn’t be read because it is missing.</translation>
    </message>
    <message>
        <source>The data couldn’t be read because it isn’t in the correct format.</source>
        <translation>The data couldn’t be read because it isn’t in the correct format.</translation>
    </message>
    <message>
        <source>Picks</source>
        <translation>Picks</translation>
    </message>
    <message>
        <source>3 Stars+</source>
        <translation>3 Stars+</translation>
    </message>
    <message>
        <source>4 Stars+</source>
        <translation>4 Stars+</translation>
    </message>
    <message>
        <source>Picks + 3 Stars+</source>
        <translation>Picks + 3 Stars+</translation>
    </message>
    <message>
        <source>Picks + 4 Stars+</source>
        <translation>Picks + 4 Stars+</translation>
    </message>
    <message>
        <source>No Picks Selected</source>
        <translation>No Picks Selected</translation>
    </message>
    <message>
        <source>No Photos Match Rule</source>
        <translation>No Photos Match Rule</translation>
    </message>
    <message>
        <source>Mark photos as Pick before exporting this selection.</source>
        <translation>Mark photos as Pick before exporting this selection.</translation>
    </message>
    <message>
        <source>Rate photos 3 stars or higher before exporting this selection.</source>
        <translation>Rate photos 3 stars or higher before exporting this selection.</translation>
    </message>
    <message>
        <source>Rate photos 4 stars or higher before exporting this selection.</source>
        <translation>Rate photos 4 stars or higher before exporting this selection.</translation>
    </message>
    <message>
        <source>Pick photos and rate them 3 stars or higher before exporting this selection.</source>
        <translation>Pick photos and rate them 3 stars or higher before exporting this selection.</translation>
    </message>
    <message>
        <source>Pick photos and rate them 4 stars or higher before exporting this selection.</source>
        <translation>Pick photos and rate them 4 stars or higher before exporting this selection.</translation>
    </message>
</context>
</TS>
