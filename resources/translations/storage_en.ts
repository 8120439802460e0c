<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>Keep on This Computer</source>
        <translation>Keep on This Computer</translation>
    </message>
    <message>
        <source>Keep with Photo Folder</source>
        <translation>Keep with Photo Folder</translation>
    </message>
    <message>
        <source>Does not modify the photo folder. Brinvale manages analysis data and cache on this computer.</source>
        <translation>Does not modify the photo folder. Brinvale manages analysis data and cache on this computer.</translation>
    </message>
    <message>
        <source>Creates a hidden session folder beside the photos so Brinvale can find it next time.</source>
        <translation>Creates a hidden session folder beside the photos so Brinvale can find it next time.</translation>
    </message>
</context>
</TS>
