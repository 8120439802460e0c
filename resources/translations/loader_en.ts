<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>review-state.json must contain a JSON object</source>
        <translation>review-state.json must contain a JSON object</translation>
    </message>
    <message>
        <source>Analysis file %@ is damaged or unreadable: %@</source>
        <translation>Analysis file %@ is damaged or unreadable: %@</translation>
    </message>
    <message>
        <source>Review state %@ is damaged or unreadable: %@</source>
        <translation>Review state %@ is damaged or unreadable: %@</translation>
    </message>
    <message>
        <source>To open this analysis without its saved decisions, rename or remove %@.</source>
        <translation>To open this analysis without its saved decisions, rename or remove %@.</translation>
    </message>
</context>
</TS>
