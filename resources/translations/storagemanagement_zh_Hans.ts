<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>The selected Brinvale session identifier is invalid.</source>
        <translation>所选的 Brinvale 会话标识符无效。</translation>
    </message>
    <message>
        <source>Open another folder before deleting the current Brinvale session.</source>
        <translation>请先打开另一个文件夹，再删除当前的 Brinvale 会话。</translation>
    </message>
    <message>
        <source>Brinvale Storage</source>
        <translation>Brinvale 存储</translation>
    </message>
    <message>
        <source>Managed sessions on this computer</source>
        <translation>这台电脑上的托管会话</translation>
    </message>
    <message>
        <source>Analysis</source>
        <translation>分析</translation>
    </message>
    <message>
        <source>Cache</source>
        <translation>缓存</translation>
    </message>
    <message>
        <source>Refresh storage usage</source>
        <translation>刷新存储用量</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Calculating storage usage…</source>
        <translation>正在计算存储用量…</translation>
    </message>
    <message>
        <source>No Managed Sessions</source>
        <translation>没有托管会话</translation>
    </message>
    <message>
        <source>Brinvale has no managed analysis data on this computer.</source>
        <translation>Brinvale 在这台电脑上没有托管的分析数据。</translation>
    </message>
    <message>
        <source>Folder-local session data stays with its photo folder and is not listed here.</source>
        <translation>保存在照片文件夹中的会话数据随照片文件夹保留，不在此列出。</translation>
    </message>
    <message>
        <source>Clear Rebuildable Cache…</source>
        <translation>清除可重建的缓存…</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>当前</translation>
    </message>
    <message>
        <source>Photo Folder</source>
        <translation>照片文件夹</translation>
    </message>
    <message>
        <source>%@ analysis · %@ cache</source>
        <translation>分析 %@ · 缓存 %@</translation>
    </message>
    <message>
        <source>Open another folder before deleting this session</source>
        <translation>请先打开另一个文件夹，再删除此会话</translation>
    </message>
    <message>
        <source>Delete Brinvale data for this session</source>
        <translation>删除此会话的 Brinvale 数据</translation>
    </message>
    <message>
        <source>Source folder unavailable</source>
        <translation>源文件夹不可用</translation>
    </message>
    <message>
        <source>Show %@ in File Manager</source>
        <translation>在文件管理器中显示%@</translation>
    </message>
    <message>
        <source>Delete Brinvale data for %@?</source>
        <translation>删除“%@”的 Brinvale 数据？</translation>
    </message>
    <message>
        <source>This removes Brinvale analysis, thumbnails, and cache. Original photos are never deleted.</source>
        <translation>这会删除 Brinvale 的分析、缩略图和缓存。原始照片永远不会被删除。</translation>
    </message>
    <message>
        <source>Delete Analysis Data</source>
        <translation>删除分析数据</translation>
    </message>
    <message>
        <source>Clear all rebuildable cache?</source>
        <translation>清除所有可重建的缓存？</translation>
    </message>
    <message>
        <source>Cached AI embeddings will be recreated the next time a folder is analyzed. Saved picks and analysis results are kept.</source>
        <translation>缓存的 AI 嵌入将在下次分析文件夹时重新生成。已保存的精选和分析结果会保留。</translation>
    </message>
    <message>
        <source>Clear Cache</source>
        <translation>清除缓存</translation>
    </message>
    <message>
        <source>Storage Action Failed</source>
        <translation>存储操作失败</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>未知错误</translation>
    </message>
</context>
</TS>
