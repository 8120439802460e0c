<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Brinvale</name>
    <message>
        <source>Analysis Storage</source>
        <translation>分析存储</translation>
    </message>
    <message>
        <source>Storage location</source>
        <translation>存储位置</translation>
    </message>
    <message>
        <source>Unchanged photos will reuse their existing AI analysis.</source>
        <translation>未更改的照片将沿用已有的 AI 分析。</translation>
    </message>
    <message>
        <source>Use this as the default storage location</source>
        <translation>将此设为默认存储位置</translation>
    </message>
    <message>
        <source>Original photos remain unchanged.</source>
        <translation>原始照片保持不变。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Analyze</source>
        <translation>分析</translation>
    </message>
    <message>
        <source>Analyze Again</source>
        <translation>重新分析</translation>
    </message>
    <message>
        <source>Open Existing</source>
        <translation>打开已有分析</translation>
    </message>
    <message>
        <source>Open Previous</source>
        <translation>打开上次分析</translation>
    </message>
    <message>
        <source>Update Analysis</source>
        <translation>更新分析</translation>
    </message>
    <message>
        <source>Rebuild Analysis</source>
        <translation>重建分析</translation>
    </message>
    <message>
        <source>Existing analysis is up to date</source>
        <translation>已有分析是最新的</translation>
    </message>
    <message>
        <source>Update analysis to include RAW photos</source>
        <translation>更新分析以包含 RAW 照片</translation>
    </message>
    <message>
        <source>Existing analysis needs to be rebuilt</source>
        <translation>已有分析需要重建</translation>
    </message>
    <message>
        <source>new.photos.count.one</source>
        <translation>发现 %lld 张新照片</translation>
    </message>
    <message>
        <source>new.photos.count.other</source>
        <translation>发现 %lld 张新照片</translation>
    </message>
    <message>
        <source>Found changes: %lld new, %lld removed, %lld modified</source>
        <translation>发现变化：新增 %lld，移除 %lld，修改 %lld</translation>
    </message>
    <message>
        <source>Analyze Photo Folder</source>
        <translation>分析照片文件夹</translation>
    </message>
    <message>
        <source>Choose a local folder of photos to analyze with Brinvale.</source>
        <translation>选择一个本地照片文件夹，用 Brinvale 进行分析。</translation>
    </message>
    <message>
        <source>Drop one folder at a time.</source>
        <translation>一次只能拖入一个文件夹。</translation>
    </message>
    <message>
        <source>Only folders can be analyzed.</source>
        <translation>只能分析文件夹。</translation>
    </message>
    <message>
        <source>Analyze a local folder to group similar photos. Originals stay in place.</source>
        <translation>分析本地文件夹以将相似照片分组。原始文件保持原位。</translation>
    </message>
    <message>
        <source>Choose Folder</source>
        <translation>选择文件夹</translation>
    </message>
    <message>
        <source>or drag a folder here</source>
        <translation>或将文件夹拖到这里</translation>
    </message>
    <message>
        <source>Drop the Folder to Open It</source>
        <translation>松开以打开该文件夹</translation>
    </message>
    <message>
        <source>Choose a Photo Folder</source>
        <translation>选择照片文件夹</translation>
    </message>
    <message>
        <source>Preparing Photos</source>
        <translation>正在准备照片</translation>
    </message>
    <message>
        <source>Photos will appear as Brinvale finds them.</source>
        <translation>Brinvale 找到照片后会立即显示。</translation>
    </message>
    <message>
        <source>Retry Analysis</source>
        <translation>重试分析</translation>
    </message>
    <message>
        <source>Copy Diagnostics</source>
        <translation>复制诊断信息</translation>
    </message>
    <message>
        <source>No Photos Copied</source>
        <translation>未复制任何照片</translation>
    </message>
    <message>
        <source>Photos Copied</source>
        <translation>照片已复制</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>Copy Path</source>
        <translation>复制路径</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>, </source>
        <translation>，</translation>
    </message>
    <message>
        <source>%@ • %@</source>
        <translation>%@ • %@</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>工具栏</translation>
    </message>
    <message>
        <source>Copy Selection</source>
        <translation>复制所选</translation>
    </message>
    <message>
        <source>Copy photos matching the current export rule to a new folder</source>
        <translation>将符合当前导出规则的照片复制到新文件夹</translation>
    </message>
    <message>
        <source>Show photo details</source>
        <translation>显示照片详情</translation>
    </message>
    <message>
        <source>Analysis Complete</source>
        <translation>分析完成</translation>
    </message>
    <message>
        <source>Start from First Group</source>
        <translation>从第一组开始</translation>
    </message>
    <message>
        <source>Stay in Current Group</source>
        <translation>留在当前组</translation>
    </message>
    <message>
        <source>The photo you were viewing is now in %@. Choose where to continue reviewing.</source>
        <translation>你正在查看的照片现在位于%@。请选择从哪里继续挑选。</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>编辑(&amp;E)</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Show Sidebar</source>
        <translation>显示侧边栏</translation>
    </message>
    <message>
        <source>Hide Sidebar</source>
        <translation>隐藏侧边栏</translation>
    </message>
    <message>
        <source>Your photos stay on this Computer</source>
        <translation>你的照片保留在这台电脑上</translation>
    </message>
    <message>
        <source>Brinvale processes photos and AI analysis locally. Diagnostics are limited, privacy-safe, and under your control.</source>
        <translation>Brinvale 在本地处理照片和 AI 分析。诊断信息有限、保护隐私，并由你掌控。</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>设置…</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
</context>
</TS>
