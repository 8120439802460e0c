<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Brinvale</name>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>检查更新…</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>软件更新</translation>
    </message>
    <message>
        <source>You’re up to date.</source>
        <translation>已是最新版本。</translation>
    </message>
    <message>
        <source>Brinvale %@ is the newest version available.</source>
        <translation>Brinvale %@ 是目前可用的最新版本。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message>
        <source>Version %@ is available.</source>
        <translation>版本 %@ 现已推出。</translation>
    </message>
    <message>
        <source>Brinvale %@ can be downloaded; you have %@. The download is saved in your download folder and shown in the file manager once its signature is checked; install it the way you installed this version.</source>
        <translation>可以下载 Brinvale %@；你当前的版本是 %@。下载的文件会存入你的下载文件夹，签名检查通过后在文件管理器中显示；请按安装当前版本的方式安装它。</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Release Notes</source>
        <translation>发行说明</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>稍后</translation>
    </message>
    <message>
        <source>Update Error</source>
        <translation>更新出错</translation>
    </message>
    <message>
        <source>Brinvale could not reach the update server.</source>
        <translation>Brinvale 无法连接更新服务器。</translation>
    </message>
    <message>
        <source>The update information could not be read.</source>
        <translation>无法读取更新信息。</translation>
    </message>
    <message>
        <source>The update address is not a secure https address, so it was not opened.</source>
        <translation>更新地址不是安全的 https 地址，因此未打开。</translation>
    </message>
    <message>
        <source>The update could not be downloaded.</source>
        <translation>无法下载更新。</translation>
    </message>
    <message>
        <source>The update could not be saved in your download folder.</source>
        <translation>无法将更新存入你的下载文件夹。</translation>
    </message>
    <message>
        <source>Signature failure: the downloaded file is not signed by the makers of Brinvale, so it has been deleted.</source>
        <translation>签名验证失败：下载的文件不是由 Brinvale 的开发者签名的，已将其删除。</translation>
    </message>
</context>
</TS>
