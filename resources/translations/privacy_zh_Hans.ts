<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Brinvale</name>
    <message>
        <source>Privacy</source>
        <translation>隐私</translation>
    </message>
    <message>
        <source>Crash Reports</source>
        <translation>崩溃报告</translation>
    </message>
    <message>
        <source>Helps diagnose crashes and serious App failures.</source>
        <translation>帮助诊断崩溃和严重的应用故障。</translation>
    </message>
    <message>
        <source>Anonymous Usage Analytics</source>
        <translation>匿名使用分析</translation>
    </message>
    <message>
        <source>Helps measure analysis, review, and export reliability.</source>
        <translation>帮助衡量分析、审阅和导出的可靠性。</translation>
    </message>
    <message>
        <source>Both are enabled by default. You can turn either off now or at any time in Settings. Reports never include photos, previews, the names or paths of your files, EXIF data, or AI embeddings.</source>
        <translation>两者默认开启。你可以现在或随时在设置中关闭任意一项。报告绝不包含照片、预览、你的文件的名称或路径、EXIF 数据或 AI 嵌入。</translation>
    </message>
    <message>
        <source>Review Privacy Settings</source>
        <translation>查看隐私设置</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>隐私政策</translation>
    </message>
    <message>
        <source>Effective July 11, 2026</source>
        <translation>生效日期：2026 年 7 月 11 日</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Brinvale is built for local photo review. This policy explains what stays on your computer and what limited diagnostics may leave it.</source>
        <translation>Brinvale 专为本地照片审阅而打造。本政策说明哪些内容保留在你的电脑上，以及哪些有限的诊断信息可能离开电脑。</translation>
    </message>
    <message>
        <source>Local Photo Processing</source>
        <translation>本地照片处理</translation>
    </message>
    <message>
        <source>Photos, previews, thumbnails, EXIF metadata, face or person information, and AI embeddings are processed locally and are never uploaded by Brinvale.</source>
        <translation>照片、预览、缩略图、EXIF 元数据、面孔或人物信息以及 AI 嵌入均在本地处理，Brinvale 绝不会上传它们。</translation>
    </message>
    <message>
        <source>Diagnostics We Collect</source>
        <translation>我们收集的诊断信息</translation>
    </message>
    <message>
        <source>Crash reports may include the App version, Linux major version, CPU architecture, and native crash stack. Anonymous analytics use fixed event names and bucketed counts or durations.</source>
        <translation>崩溃报告可能包含应用版本、Linux 主版本、CPU 架构和原生崩溃堆栈。匿名分析使用固定的事件名称以及分段的数量或时长。</translation>
    </message>
    <message>
        <source>Diagnostics never include photos, the names or paths of your files, EXIF, GPS, exact capture times, AI embeddings, helper output, names, email addresses, user or computer names, or IP addresses.</source>
        <translation>诊断信息绝不包含照片、你的文件的名称或路径、EXIF、GPS、确切拍摄时间、AI 嵌入、辅助程序输出、姓名、电子邮件地址、用户名或计算机名，或 IP 地址。</translation>
    </message>
    <message>
        <source>Your Controls</source>
        <translation>你的控制权</translation>
    </message>
    <message>
        <source>Crash reports and anonymous usage analytics are enabled by default. You can turn either off independently in Settings under Privacy &amp; Diagnostics. Turning a switch off stops new sends immediately.</source>
        <translation>崩溃报告和匿名使用分析默认开启。你可以在设置的“隐私与诊断”中分别关闭任意一项。关闭开关会立即停止新的发送。</translation>
    </message>
    <message>
        <source>Service Providers</source>
        <translation>服务提供商</translation>
    </message>
    <message>
        <source>Data Use</source>
        <translation>数据用途</translation>
    </message>
    <message>
        <source>Diagnostics are used only to improve reliability, performance, and the photo-review workflow. Brinvale does not sell data, show targeted advertising, or track activity across apps or websites.</source>
        <translation>诊断信息仅用于提升可靠性、性能和照片审阅流程。Brinvale 不出售数据、不展示定向广告，也不跨应用或网站跟踪活动。</translation>
    </message>
    <message>
        <source>Retention and Changes</source>
        <translation>保留与变更</translation>
    </message>
    <message>
        <source>Diagnostic data is retained only as needed for product improvement and according to the configured service plans. Material policy changes will be disclosed before they take effect.</source>
        <translation>诊断数据仅在产品改进所需的范围内并按照所配置的服务方案保留。政策的重大变更将在生效前公布。</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>联系方式</translation>
    </message>
    <message>
        <source>Send privacy questions through the support channel that provided your Brinvale build.</source>
        <translation>请通过提供你的 Brinvale 版本的支持渠道发送隐私问题。</translation>
    </message>
    <message>
        <source>The native crash stack is the signal that ended Brinvale and, for each frame, the file name of the program or library it was in with the offset into it, plus the file names, load addresses and sizes of the program's loaded files. A report of a handled issue (a failed analysis, the privacy check) carries its name and, for a failed analysis, the kind of failure, the last analysis stage and the helper's exit code. Every report also carries the time it was made, a random number that names that report alone, and the build's diagnostics environment.</source>
        <translation>原生崩溃堆栈包括使 Brinvale 终止的信号，以及每一帧所在的程序或库的文件名及其中的偏移量，另加程序已加载文件的文件名、加载地址和大小。已处理问题（分析失败、隐私检查）的报告包含其名称；若为分析失败，还包含失败类型、最后的分析阶段和辅助程序的退出代码。每份报告还包含其生成时间、一个仅用于标识该报告的随机编号，以及此版本的诊断环境名称。</translation>
    </message>
    <message>
        <source>Each analytics event carries the build's analytics application identifier, the event's name and its values, with "not_collected" in place of locale, region, language, screen, time zone, calendar, accessibility and usage-history details. Brinvale sends no installation, session, device or user identifier.</source>
        <translation>每个分析事件包含此版本的分析应用标识符、事件名称及其取值；区域设置、地区、语言、屏幕、时区、日历、辅助功能和使用历史等信息均以“not_collected”代替。Brinvale 不发送任何安装、会话、设备或用户标识符。</translation>
    </message>
    <message>
        <source>Crash reports and anonymous usage analytics go only to the services that the build you use names; a build that names none sends nothing. Brinvale sends them through its own clients, only what this policy lists, and does no cross-app tracking. Like any server, a service sees the network address a report comes from; Brinvale puts no address in a report.</source>
        <translation>崩溃报告和匿名使用分析只会发送到你所使用的版本指定的服务；未指定任何服务的版本不会发送任何内容。Brinvale 通过自己的客户端发送，只发送本政策列出的内容，且不进行跨应用跟踪。与任何服务器一样，服务能看到报告来源的网络地址；Brinvale 不会在报告中放入任何地址。</translation>
    </message>
    <message>
        <source>This build sends crash reports to %@.</source>
        <translation>此版本将崩溃报告发送到 %@。</translation>
    </message>
    <message>
        <source>This build sends crash reports nowhere.</source>
        <translation>此版本不发送崩溃报告。</translation>
    </message>
    <message>
        <source>This build sends anonymous usage analytics to %@.</source>
        <translation>此版本将匿名使用分析发送到 %@。</translation>
    </message>
    <message>
        <source>This build sends anonymous usage analytics nowhere.</source>
        <translation>此版本不发送匿名使用分析。</translation>
    </message>
</context>
</TS>
