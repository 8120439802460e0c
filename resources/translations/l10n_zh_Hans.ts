<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Brinvale</name>
    <message>
        <source>Follow System</source>
        <translation>跟随系统</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英语</translation>
    </message>
    <message>
        <source>Simplified Chinese</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>深色</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>浅色</translation>
    </message>
    <message>
        <source>Scanning photos</source>
        <translation>正在扫描照片</translation>
    </message>
    <message>
        <source>Building thumbnails</source>
        <translation>正在生成缩略图</translation>
    </message>
    <message>
        <source>Analyzing visual similarity</source>
        <translation>正在分析视觉相似度</translation>
    </message>
    <message>
        <source>Grouping similar photos</source>
        <translation>正在归组相似照片</translation>
    </message>
    <message>
        <source>Writing results</source>
        <translation>正在写入结果</translation>
    </message>
    <message>
        <source>End of Review</source>
        <translation>审阅结束</translation>
    </message>
    <message>
        <source>You are at the last photo in the last group.</source>
        <translation>已到达最后一组的最后一张照片。</translation>
    </message>
    <message>
        <source>copied.count.one</source>
        <translation>已复制 %lld 张</translation>
    </message>
    <message>
        <source>copied.count.other</source>
        <translation>已复制 %lld 张</translation>
    </message>
    <message>
        <source>skipped.count.one</source>
        <translation>已跳过 %lld 张</translation>
    </message>
    <message>
        <source>skipped.count.other</source>
        <translation>已跳过 %lld 张</translation>
    </message>
    <message>
        <source>failed.count.one</source>
        <translation>%lld 张失败</translation>
    </message>
    <message>
        <source>failed.count.other</source>
        <translation>%lld 张失败</translation>
    </message>
    <message>
        <source>photo.match.count.one</source>
        <translation>%lld 张匹配的照片</translation>
    </message>
    <message>
        <source>photo.match.count.other</source>
        <translation>%lld 张匹配的照片</translation>
    </message>
    <message>
        <source>total.count.one</source>
        <translation>共 %lld 张</translation>
    </message>
    <message>
        <source>total.count.other</source>
        <translation>共 %lld 张</translation>
    </message>
    <message>
        <source>rated.count.one</source>
        <translation>%lld 张已评分</translation>
    </message>
    <message>
        <source>rated.count.other</source>
        <translation>%lld 张已评分</translation>
    </message>
    <message>
        <source>photo.ready.count.one</source>
        <translation>%lld 张照片已就绪</translation>
    </message>
    <message>
        <source>photo.ready.count.other</source>
        <translation>%lld 张照片已就绪</translation>
    </message>
</context>
</TS>
