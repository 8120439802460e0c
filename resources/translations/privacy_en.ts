<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>Privacy</source>
        <translation>Privacy</translation>
    </message>
    <message>
        <source>Crash Reports</source>
        <translation>Crash Reports</translation>
    </message>
    <message>
        <source>Helps diagnose crashes and serious App failures.</source>
        <translation>Helps diagnose crashes and serious App failures.</translation>
    </message>
    <message>
        <source>Anonymous Usage Analytics</source>
        <translation>Anonymous Usage Analytics</translation>
    </message>
    <message>
        <source>Helps measure analysis, review, and export reliability.</source>
        <translation>Helps measure analysis, review, and export reliability.</translation>
    </message>
    <message>
        <source>Both are enabled by default. You can turn either off now or at any time in Settings. Reports never include photos, previews, the names or paths of your files, EXIF data, or AI embeddings.</source>
        <translation>Both are enabled by default. You can turn either off now or at any time in Settings. Reports never include photos, previews, the names or paths of your files, EXIF data, or AI embeddings.</translation>
    </message>
    <message>
        <source>Review Privacy Settings</source>
        <translation>Review Privacy Settings</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>Effective July 11, 2026</source>
        <translation>Effective July 11, 2026</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Brinvale is built for local photo review. This policy explains what stays on your computer and what limited diagnostics may leave it.</source>
        <translation>Brinvale is built for local photo review. This policy explains what stays on your computer and what limited diagnostics may leave it.</translation>
    </message>
    <message>
        <source>Local Photo Processing</source>
        <translation>Local Photo Processing</translation>
    </message>
    <message>
        <source>Photos, previews, thumbnails, EXIF metadata, face or person information, and AI embeddings are processed locally and are never uploaded by Brinvale.</source>
        <translation>Photos, previews, thumbnails, EXIF metadata, face or person information, and AI embeddings are processed locally and are never uploaded by Brinvale.</translation>
    </message>
    <message>
        <source>Diagnostics We Collect</source>
        <translation>Diagnostics We Collect</translation>
    </message>
    <message>
        <source>Crash reports may include the App version, Linux major version, CPU architecture, and native crash stack. Anonymous analytics use fixed event names and bucketed counts or durations.</source>
        <translation>Crash reports may include the App version, Linux major version, CPU architecture, and native crash stack. Anonymous analytics use fixed event names and bucketed counts or durations.</translation>
    </message>
    <message>
        <source>Diagnostics never include photos, the names or paths of your files, EXIF, GPS, exact capture times, AI embeddings, helper output, names, email addresses, user or computer names, or IP addresses.</source>
        <translation>Diagnostics never include photos, the names or paths of your files, EXIF, GPS, exact capture times, AI embeddings, helper output, names, email addresses, user or computer names, or IP addresses.</translation>
    </message>
    <message>
        <source>Your Controls</source>
        <translation>Your Controls</translation>
    </message>
    <message>
        <source>Crash reports and anonymous usage analytics are enabled by default. You can turn either off independently in Settings under Privacy &amp; Diagnostics. Turning a switch off stops new sends immediately.</source>
        <translation>Crash reports and anonymous usage analytics are enabled by default. You can turn either off independently in Settings under Privacy &amp; Diagnostics. Turning a switch off stops new sends immediately.</translation>
    </message>
    <message>
        <source>Service Providers</source>
        <translation>Service Providers</translation>
    </message>
    <message>
        <source>Data Use</source>
        <translation>Data Use</translation>
    </message>
    <message>
        <source>Diagnostics are used only to improve reliability, performance, and the photo-review workflow. Brinvale does not sell data, show targeted advertising, or track activity across apps or websites.</source>
        <translation>Diagnostics are used only to improve reliability, performance, and the photo-review workflow. Brinvale does not sell data, show targeted advertising, or track activity across apps or websites.</translation>
    </message>
    <message>
        <source>Retention and Changes</source>
        <translation>Retention and Changes</translation>
    </message>
    <message>
        <source>Diagnostic data is retained only as needed for product improvement and according to the configured service plans. Material policy changes will be disclosed before they take effect.</source>
        <translation>Diagnostic data is retained only as needed for product improvement and according to the configured service plans. Material policy changes will be disclosed before they take effect.</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>Send privacy questions through the support channel that provided your Brinvale build.</source>
        <translation>Send privacy questions through the support channel that provided your Brinvale build.</translation>
    </message>
    <message>
        <source>The native crash stack is the signal that ended Brinvale and, for each frame, the file name of the program or library it was in with the offset into it, plus the file names, load addresses and sizes of the program's loaded files. A report of a handled issue (a failed analysis, the privacy check) carries its name and, for a failed analysis, the kind of failure, the last analysis stage and the helper's exit code. Every report also carries the time it was made, a random number that names that report alone, and the build's diagnostics environment.</source>
        <translation>The native crash stack is the signal that ended Brinvale and, for each frame, the file name of the program or library it was in with the offset into it, plus the file names, load addresses and sizes of the program's loaded files. A report of a handled issue (a failed analysis, the privacy check) carries its name and, for a failed analysis, the kind of failure, the last analysis stage and the helper's exit code. Every report also carries the time it was made, a random number that names that report alone, and the build's diagnostics environment.</translation>
    </message>
    <message>
        <source>Each analytics event carries the build's analytics application identifier, the event's name and its values, with "not_collected" in place of locale, region, language, screen, time zone, calendar, accessibility and usage-history details. Brinvale sends no installation, session, device or user identifier.</source>
        <translation>Each analytics event carries the build's analytics application identifier, the event's name and its values, with "not_collected" in place of locale, region, language, screen, time zone, calendar, accessibility and usage-history details. Brinvale sends no installation, session, device or user identifier.</translation>
    </message>
    <message>
        <source>Crash reports and anonymous usage analytics go only to the services that the build you use names; a build that names none sends nothing. Brinvale sends them through its own clients, only what this policy lists, and does no cross-app tracking. Like any server, a service sees the network address a report comes from; Brinvale puts no address in a report.</source>
        <translation>Crash reports and anonymous usage analytics go only to the services that the build you use names; a build that names none sends nothing. Brinvale sends them through its own clients, only what this policy lists, and does no cross-app tracking. Like any server, a service sees the network address a report comes from; Brinvale puts no address in a report.</translation>
    </message>
    <message>
        <source>This build sends crash reports to %@.</source>
        <translation>This build sends crash reports to %@.</translation>
    </message>
    <message>
        <source>This build sends crash reports nowhere.</source>
        <translation>This build sends crash reports nowhere.</translation>
    </message>
    <message>
        <source>This build sends anonymous usage analytics to %@.</source>
        <translation>This build sends anonymous usage analytics to %@.</translation>
    </message>
    <message>
        <source>This build sends anonymous usage analytics nowhere.</source>
        <translation>This build sends anonymous usage analytics nowhere.</translation>
    </message>
</context>
</TS>
