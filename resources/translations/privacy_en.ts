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
        <source>Both are enabled by default. You can turn either off now or at any time in Settings. Reports never include photos, previews, filenames, paths, EXIF data, or AI embeddings.</source>
        <translation>Both are enabled by default. You can turn either off now or at any time in Settings. Reports never include photos, previews, filenames, paths, EXIF data, or AI embeddings.</translation>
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
        <source>%@ may generate random installation or session identifiers that are not linked to an account, a hardware serial number, or the identity of a photo.</source>
        <translation>%@ may generate random installation or session identifiers that are not linked to an account, a hardware serial number, or the identity of a photo.</translation>
    </message>
    <message>
        <source>Diagnostics never include photos, filenames, paths, EXIF, GPS, exact capture times, AI embeddings, helper output, names, email addresses, Apple IDs, or IP addresses.</source>
        <translation>Diagnostics never include photos, filenames, paths, EXIF, GPS, exact capture times, AI embeddings, helper output, names, email addresses, Apple IDs, or IP addresses.</translation>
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
        <source>%@ processes crash reports and %@ processes anonymous usage analytics. Brinvale configures both services to minimize data and disables cross-app tracking.</source>
        <translation>%@ processes crash reports and %@ processes anonymous usage analytics. Brinvale configures both services to minimize data and disables cross-app tracking.</translation>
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
        <source>%@ Privacy Policy</source>
        <translation>%@ Privacy Policy</translation>
    </message>
    <message>
        <source>%@ Privacy Information</source>
        <translation>%@ Privacy Information</translation>
    </message>
</context>
</TS>
