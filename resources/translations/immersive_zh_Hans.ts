<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>Exit immersive review</source>
        <translation>退出沉浸式审阅</translation>
    </message>
    <message>
        <source>No photo selected</source>
        <translation>未选择照片</translation>
    </message>
</context>
</TS>
