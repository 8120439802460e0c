<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>No session</source>
        <translation>无会话</translation>
    </message>
    <message>
        <source>Loaded analysis</source>
        <translation>已载入的分析</translation>
    </message>
    <message>
        <source>Starting analysis for %@</source>
        <translation>正在开始分析 %@</translation>
    </message>
</context>
</TS>
