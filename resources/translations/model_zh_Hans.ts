<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>All Photos</source>
        <translation>全部照片</translation>
    </message>
    <message>
        <source>New Photos</source>
        <translation>新照片</translation>
    </message>
    <message>
        <source>Ungrouped</source>
        <translation>未分组</translation>
    </message>
    <message>
        <source>RAW Preview</source>
        <translation>RAW 预览</translation>
    </message>
    <message>
        <source>Group %@</source>
        <translation>分组 %@</translation>
    </message>
    <message>
        <source>The data couldn’t be read because it is missing.</source>
        <translation>无法读取数据，因为数据缺失。</translation>
    </message>
    <message>
        <source>The data couldn’t be read because it isn’t in the correct format.</source>
        <translation>无法读取数据，因为其格式不正确。</translation>
    </message>
    <message>
        <source>Picks</source>
        <translation>精选</translation>
    </message>
    <message>
        <source>3 Stars+</source>
        <translation>3 星及以上</translation>
    </message>
    <message>
        <source>4 Stars+</source>
        <translation>4 星及以上</translation>
    </message>
    <message>
        <source>Picks + 3 Stars+</source>
        <translation>精选 + 3 星及以上</translation>
    </message>
    <message>
        <source>Picks + 4 Stars+</source>
        <translation>精选 + 4 星及以上</translation>
    </message>
    <message>
        <source>No Picks Selected</source>
        <translation>未选择精选照片</translation>
    </message>
    <message>
        <source>No Photos Match Rule</source>
        <translation>没有符合规则的照片</translation>
    </message>
    <message>
        <source>Mark photos as Pick before exporting this selection.</source>
        <translation>导出此选择前，请先将照片标记为精选。</translation>
    </message>
    <message>
        <source>Rate photos 3 stars or higher before exporting this selection.</source>
        <translation>导出此选择前，请先将照片评为 3 星或更高。</translation>
    </message>
    <message>
        <source>Rate photos 4 stars or higher before exporting this selection.</source>
        <translation>导出此选择前，请先将照片评为 4 星或更高。</translation>
    </message>
    <message>
        <source>Pick photos and rate them 3 stars or higher before exporting this selection.</source>
        <translation>导出此选择前，请先精选照片并将其评为 3 星或更高。</translation>
    </message>
    <message>
        <source>Pick photos and rate them 4 stars or higher before exporting this selection.</source>
        <translation>导出此选择前，请先精选照片并将其评为 4 星或更高。</translation>
    </message>
</context>
</TS>
