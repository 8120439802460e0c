<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Brinvale</name>
    <message>
        <source>Stopping the previous analysis</source>
        <translation>正在停止上一次分析</translation>
    </message>
    <message>
        <source>Another analysis of this folder is already running.</source>
        <translation>此文件夹的另一项分析正在运行。</translation>
    </message>
</context>
</TS>
