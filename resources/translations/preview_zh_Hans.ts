<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>No photo</source>
        <translation>没有照片</translation>
    </message>
    <message>
        <source>Select a group</source>
        <translation>选择一个分组</translation>
    </message>
    <message>
        <source>No Photo Selected</source>
        <translation>未选择照片</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>推荐</translation>
    </message>
    <message>
        <source>Preview only</source>
        <translation>仅预览</translation>
    </message>
    <message>
        <source>Exit photo loupe</source>
        <translation>退出照片放大镜</translation>
    </message>
    <message>
        <source>Inspect photo detail</source>
        <translation>查看照片细节</translation>
    </message>
    <message>
        <source>Enter photo loupe</source>
        <translation>进入照片放大镜</translation>
    </message>
    <message>
        <source>Enter immersive review</source>
        <translation>进入沉浸式审阅</translation>
    </message>
    <message>
        <source>Photo loupe</source>
        <translation>照片放大镜</translation>
    </message>
    <message>
        <source>Photo preview</source>
        <translation>照片预览</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>缩放</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Fit photo</source>
        <translation>适合照片</translation>
    </message>
    <message>
        <source>Picked photo</source>
        <translation>已选照片</translation>
    </message>
    <message>
        <source>No Photo</source>
        <translation>没有照片</translation>
    </message>
    <message>
        <source>Loading preview</source>
        <translation>正在载入预览</translation>
    </message>
    <message>
        <source>Preview Unavailable</source>
        <translation>预览不可用</translation>
    </message>
    <message>
        <source>Preview unavailable. The original file may be missing or corrupt.</source>
        <translation>预览不可用。原始文件可能丢失或已损坏。</translation>
    </message>
    <message>
        <source>Preview unavailable. This RAW file holds no preview that can be shown, and its raw data could not be developed.</source>
        <translation>预览不可用。此 RAW 文件没有可显示的预览，其原始数据也无法显影。</translation>
    </message>
    <message>
        <source>Preview unavailable. The file is there, but its image could not be read.</source>
        <translation>预览不可用。文件存在，但无法读取其图像。</translation>
    </message>
    <message>
        <source>Removed from Rated</source>
        <translation>已从“已评分”中移除</translation>
    </message>
    <message>
        <source>Removed from Picked</source>
        <translation>已从“已选”中移除</translation>
    </message>
    <message>
        <source>Preview only · RAW is not analyzed or selectable</source>
        <translation>仅预览 · RAW 不会被分析，也不能选择</translation>
    </message>
</context>
</TS>
