<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>review-state.json must contain a JSON object</source>
        <translation>review-state.json 必须包含一个 JSON 对象</translation>
    </message>
    <message>
        <source>Analysis file %@ is damaged or unreadable: %@</source>
        <translation>分析文件 %@ 已损坏或无法读取：%@</translation>
    </message>
    <message>
        <source>Review state %@ is damaged or unreadable: %@</source>
        <translation>审阅状态 %@ 已损坏或无法读取：%@</translation>
    </message>
    <message>
        <source>To open this analysis without its saved decisions, rename or remove %@.</source>
        <translation>若要在不含已保存决定的情况下打开此分析，请重命名或删除 %@。</translation>
    </message>
</context>
</TS>
