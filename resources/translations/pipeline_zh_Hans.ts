<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Brinvale</name>
    <message>
        <source>The Brinvale analysis helper was not found at %@</source>
        <translation>未在 %@ 找到 Brinvale 分析助手</translation>
    </message>
    <message>
        <source>Could not launch the Brinvale analysis helper: %@</source>
        <translation>无法启动 Brinvale 分析助手：%@</translation>
    </message>
    <message>
        <source>The Brinvale analysis helper failed with exit code %d: %@</source>
        <translation>Brinvale 分析助手运行失败，退出代码 %d：%@</translation>
    </message>
    <message>
        <source>Analysis finished but analysis.json was not found at %@</source>
        <translation>分析已完成，但在 %@ 未找到 analysis.json</translation>
    </message>
    <message>
        <source>The Brinvale analysis helper produced invalid output: %@</source>
        <translation>Brinvale 分析助手输出无效：%@</translation>
    </message>
    <message>
        <source>Unknown helper error</source>
        <translation>未知的助手错误</translation>
    </message>
    <message>
        <source>Preparing photo previews</source>
        <translation>正在准备照片预览</translation>
    </message>
    <message>
        <source>Finding similar photos</source>
        <translation>正在查找相似照片</translation>
    </message>
    <message>
        <source>Scoring photos and recommending picks</source>
        <translation>正在为照片评分并推荐精选</translation>
    </message>
    <message>
        <source>Exporting group links</source>
        <translation>正在导出分组链接</translation>
    </message>
    <message>
        <source>Writing report</source>
        <translation>正在写入报告</translation>
    </message>
    <message>
        <source>RAW preview is ready</source>
        <translation>RAW 预览已就绪</translation>
    </message>
    <message>
        <source>Analysis pipeline complete</source>
        <translation>分析流程已完成</translation>
    </message>
    <message>
        <source>Analysis Failed</source>
        <translation>分析失败</translation>
    </message>
    <message>
        <source>No Analyzable Photos</source>
        <translation>没有可分析的照片</translation>
    </message>
    <message>
        <source>Brinvale could not find any analyzable photos in this folder.</source>
        <translation>Brinvale 在此文件夹中找不到任何可分析的照片。</translation>
    </message>
    <message>
        <source>Brinvale found %@ but no currently analyzable photos. Choose a folder with JPEG/PNG photos or convert these files before analyzing.</source>
        <translation>Brinvale 找到了 %@，但目前没有可分析的照片。请选择包含 JPEG/PNG 照片的文件夹，或在分析前先转换这些文件。</translation>
    </message>
    <message>
        <source>Brinvale found %lld unsupported files. Choose a folder with JPEG/PNG photos or export supported copies first.</source>
        <translation>Brinvale 找到了 %lld 个不受支持的文件。请选择包含 JPEG/PNG 照片的文件夹，或先导出受支持格式的副本。</translation>
    </message>
    <message>
        <source>Brinvale found %lld corrupt image files. Remove or repair them, then analyze the folder again.</source>
        <translation>Brinvale 找到了 %lld 个已损坏的图像文件。请移除或修复它们，然后重新分析该文件夹。</translation>
    </message>
    <message>
        <source>Brinvale did not find any supported photos in this folder. Choose a folder containing JPEG or PNG photos.</source>
        <translation>Brinvale 在此文件夹中没有找到任何受支持的照片。请选择包含 JPEG 或 PNG 照片的文件夹。</translation>
    </message>
    <message>
        <source>%lld RAW</source>
        <translation>%lld 个 RAW 文件</translation>
    </message>
    <message>
        <source>%lld HEIC</source>
        <translation>%lld 个 HEIC 文件</translation>
    </message>
    <message>
        <source>%@ and %@</source>
        <translation>%@和%@</translation>
    </message>
    <message>
        <source>Analysis Canceled</source>
        <translation>分析已取消</translation>
    </message>
    <message>
        <source>Manual review remains available. Retry AI grouping when ready.</source>
        <translation>仍可手动审阅。准备好后可重试 AI 分组。</translation>
    </message>
    <message>
        <source>Analysis File Damaged</source>
        <translation>分析文件已损坏</translation>
    </message>
    <message>
        <source>Review State Damaged</source>
        <translation>审阅状态已损坏</translation>
    </message>
    <message>
        <source>Could Not Open Analysis</source>
        <translation>无法打开分析</translation>
    </message>
    <message>
        <source>Could not open %@: %@</source>
        <translation>无法打开 %@：%@</translation>
    </message>
    <message>
        <source>Review Update Failed</source>
        <translation>审阅更新失败</translation>
    </message>
    <message>
        <source>Export Failed</source>
        <translation>导出失败</translation>
    </message>
</context>
</TS>
