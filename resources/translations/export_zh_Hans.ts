<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Brinvale</name>
    <message>
        <source>Source photo does not exist: %@</source>
        <translation>源照片不存在：%@</translation>
    </message>
    <message>
        <source>No picked photos are available to copy.</source>
        <translation>没有可复制的已选照片。</translation>
    </message>
    <message>
        <source>No photos are available to send with KDE Connect.</source>
        <translation>没有可通过 KDE Connect 发送的照片。</translation>
    </message>
    <message>
        <source>KDE Connect is not available on this computer right now.</source>
        <translation>此电脑上的 KDE Connect 目前不可用。</translation>
    </message>
    <message>
        <source>Choose Folder for Copied Photos</source>
        <translation>选择复制照片的文件夹</translation>
    </message>
    <message>
        <source>Choose the exact folder where Brinvale should copy photos matching the current export rule.</source>
        <translation>请选择 Brinvale 复制符合当前导出规则的照片的具体文件夹。</translation>
    </message>
    <message>
        <source>Use This Folder</source>
        <translation>使用此文件夹</translation>
    </message>
    <message>
        <source>Export Photos</source>
        <translation>导出照片</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Export Method</source>
        <translation>导出方式</translation>
    </message>
    <message>
        <source>Copy to Folder</source>
        <translation>复制到文件夹</translation>
    </message>
    <message>
        <source>KDE Connect</source>
        <translation>KDE Connect</translation>
    </message>
    <message>
        <source>Rule</source>
        <translation>规则</translation>
    </message>
    <message>
        <source>No destination folder selected</source>
        <translation>未选择目标文件夹</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>更改</translation>
    </message>
    <message>
        <source>Photo Preview</source>
        <translation>照片预览</translation>
    </message>
    <message>
        <source>Copy Photos</source>
        <translation>复制照片</translation>
    </message>
    <message>
        <source>Send with KDE Connect</source>
        <translation>通过 KDE Connect 发送</translation>
    </message>
    <message>
        <source>KDE Connect Could Not Start</source>
        <translation>KDE Connect 无法启动</translation>
    </message>
    <message>
        <source>Unknown KDE Connect error</source>
        <translation>未知的 KDE Connect 错误</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message>
        <source>%lld of %lld</source>
        <translation>%lld / %lld</translation>
    </message>
    <message>
        <source>Choose a Device</source>
        <translation>选择设备</translation>
    </message>
    <message>
        <source>Send the photos to:</source>
        <translation>将照片发送到：</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>This analysis names %@ as its photo folder, but it belongs to another folder, so nothing was exported.</source>
        <translation>此分析将 %@ 标为其照片文件夹，但它属于另一个文件夹，因此未导出任何内容。</translation>
    </message>
    <message>
        <source>Brinvale cannot tell which photo folder this analysis belongs to, so nothing was exported.</source>
        <translation>Brinvale 无法确定此分析属于哪个照片文件夹，因此未导出任何内容。</translation>
    </message>
    <message>
        <source>The copy was stopped.</source>
        <translation>复制已停止。</translation>
    </message>
    <message>
        <source>KDE Connect sent %lld of %lld photos. Not sent: %@</source>
        <translation>KDE Connect 已发送 %lld 张照片（共 %lld 张）。未发送：%@</translation>
    </message>
</context>
</TS>
