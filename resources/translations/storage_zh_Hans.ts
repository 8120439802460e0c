<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>Keep on This Computer</source>
        <translation>保留在这台电脑上</translation>
    </message>
    <message>
        <source>Keep with Photo Folder</source>
        <translation>与照片文件夹一起保存</translation>
    </message>
    <message>
        <source>Does not modify the photo folder. Brinvale manages analysis data and cache on this computer.</source>
        <translation>不修改照片文件夹。Brinvale 在这台电脑上管理分析数据和缓存。</translation>
    </message>
    <message>
        <source>Creates a hidden session folder beside the photos so Brinvale can find it next time.</source>
        <translation>在照片旁创建一个隐藏的会话文件夹，以便 Brinvale 下次能找到它。</translation>
    </message>
</context>
</TS>
