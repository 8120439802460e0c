<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>General</source>
        <translation>通用</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>外观</translation>
    </message>
    <message>
        <source>Default location</source>
        <translation>默认位置</translation>
    </message>
    <message>
        <source>Manage Storage…</source>
        <translation>管理存储…</translation>
    </message>
    <message>
        <source>Privacy &amp; Diagnostics</source>
        <translation>隐私与诊断</translation>
    </message>
    <message>
        <source>Share Crash Reports</source>
        <translation>共享崩溃报告</translation>
    </message>
    <message>
        <source>Share Anonymous Usage Analytics</source>
        <translation>共享匿名使用分析</translation>
    </message>
    <message>
        <source>Crash reports and anonymous usage analytics are enabled by default and can be turned off independently. Reports never include photos, previews, filenames, paths, EXIF data, or AI embeddings.</source>
        <translation>崩溃报告和匿名使用分析默认开启，并可分别关闭。报告绝不包含照片、预览、文件名、路径、EXIF 数据或 AI 嵌入。</translation>
    </message>
    <message>
        <source>Privacy Policy…</source>
        <translation>隐私政策…</translation>
    </message>
    <message>
        <source>Review Shortcuts</source>
        <translation>审阅快捷键</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>预设</translation>
    </message>
</context>
</TS>
