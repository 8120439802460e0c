<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>Space / P</source>
        <translation>空格键 / P</translation>
    </message>
    <message>
        <source>Previous / Next Photo</source>
        <translation>上一张 / 下一张照片</translation>
    </message>
    <message>
        <source>Left / Right Arrow</source>
        <translation>左 / 右方向键</translation>
    </message>
    <message>
        <source>Previous / Next Group</source>
        <translation>上一组 / 下一组</translation>
    </message>
    <message>
        <source>Up / Down Arrow</source>
        <translation>上 / 下方向键</translation>
    </message>
    <message>
        <source>Clear / Set Rating</source>
        <translation>清除 / 设置评分</translation>
    </message>
    <message>
        <source>Pick / Unpick</source>
        <translation>选中 / 取消选中</translation>
    </message>
    <message>
        <source>Photo Loupe</source>
        <translation>照片放大镜</translation>
    </message>
    <message>
        <source>Immersive Review</source>
        <translation>沉浸式审阅</translation>
    </message>
    <message>
        <source>Exit Immersive Review</source>
        <translation>退出沉浸式审阅</translation>
    </message>
    <message>
        <source>Enter Immersive Review</source>
        <translation>进入沉浸式审阅</translation>
    </message>
    <message>
        <source>Exit Photo Loupe</source>
        <translation>退出照片放大镜</translation>
    </message>
    <message>
        <source>Enter Photo Loupe</source>
        <translation>进入照片放大镜</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>审阅</translation>
    </message>
    <message>
        <source>Previous Photo</source>
        <translation>上一张照片</translation>
    </message>
    <message>
        <source>Next Photo</source>
        <translation>下一张照片</translation>
    </message>
    <message>
        <source>Previous Group</source>
        <translation>上一组</translation>
    </message>
    <message>
        <source>Next Group</source>
        <translation>下一组</translation>
    </message>
    <message>
        <source>Rating</source>
        <translation>评分</translation>
    </message>
    <message>
        <source>Clear Rating</source>
        <translation>清除评分</translation>
    </message>
    <message>
        <source>star.count.one</source>
        <translation>%lld 星</translation>
    </message>
    <message>
        <source>star.count.other</source>
        <translation>%lld 星</translation>
    </message>
    <message>
        <source>Open Photo Folder…</source>
        <translation>打开照片文件夹…</translation>
    </message>
    <message>
        <source>Export Selection…</source>
        <translation>导出所选…</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>概览</translation>
    </message>
    <message>
        <source>Selections</source>
        <translation>精选</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>分组</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>总计</translation>
    </message>
    <message>
        <source>Grouped</source>
        <translation>已分组</translation>
    </message>
    <message>
        <source>Ungrouped</source>
        <translation>未分组</translation>
    </message>
    <message>
        <source>Double-click to open in File Manager</source>
        <translation>双击在文件管理器中打开</translation>
    </message>
    <message>
        <source>photo.count.one</source>
        <translation>%lld 张照片</translation>
    </message>
    <message>
        <source>photo.count.other</source>
        <translation>%lld 张照片</translation>
    </message>
    <message>
        <source>pick.count.one</source>
        <translation>已选 %lld 张</translation>
    </message>
    <message>
        <source>pick.count.other</source>
        <translation>已选 %lld 张</translation>
    </message>
    <message>
        <source> · </source>
        <translation> · </translation>
    </message>
    <message>
        <source>Cancel Analysis</source>
        <translation>取消分析</translation>
    </message>
    <message>
        <source>%lld percent</source>
        <translation>百分之 %lld</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>进行中</translation>
    </message>
</context>
</TS>
