<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>Photo Details</source>
        <translation>照片详情</translation>
    </message>
    <message>
        <source>Hide photo details</source>
        <translation>隐藏照片详情</translation>
    </message>
    <message>
        <source>Shooting Info</source>
        <translation>拍摄信息</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>直方图</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>Shutter</source>
        <translation>快门</translation>
    </message>
    <message>
        <source>Aperture</source>
        <translation>光圈</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>焦距</translation>
    </message>
    <message>
        <source>Exposure Bias</source>
        <translation>曝光补偿</translation>
    </message>
    <message>
        <source>Captured</source>
        <translation>拍摄时间</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>相机</translation>
    </message>
    <message>
        <source>Lens</source>
        <translation>镜头</translation>
    </message>
    <message>
        <source>No Photo Selected</source>
        <translation>未选择照片</translation>
    </message>
    <message>
        <source>Histogram unavailable</source>
        <translation>直方图不可用</translation>
    </message>
    <message>
        <source>Loading histogram</source>
        <translation>正在载入直方图</translation>
    </message>
    <message>
        <source>Exposure Check</source>
        <translation>曝光检查</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>高光</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>阴影</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>Dimensions</source>
        <translation>尺寸</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>文件大小</translation>
    </message>
    <message>
        <source>Color Profile</source>
        <translation>颜色描述文件</translation>
    </message>
    <message>
        <source>Show photo in File Manager</source>
        <translation>在文件管理器中显示照片</translation>
    </message>
    <message>
        <source>Copy photo path</source>
        <translation>复制照片路径</translation>
    </message>
    <message>
        <source>RGB Histogram</source>
        <translation>RGB 直方图</translation>
    </message>
    <message>
        <source>Resize photo details</source>
        <translation>调整照片详情宽度</translation>
    </message>
    <message>
        <source>Zero KB</source>
        <translation>零 KB</translation>
    </message>
</context>
</TS>
