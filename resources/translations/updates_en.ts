<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Brinvale</name>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Software Update</translation>
    </message>
    <message>
        <source>You’re up to date.</source>
        <translation>You’re up to date.</translation>
    </message>
    <message>
        <source>Brinvale %@ is the newest version available.</source>
        <translation>Brinvale %@ is the newest version available.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Version %@ is available.</source>
        <translation>Version %@ is available.</translation>
    </message>
    <message>
        <source>Brinvale %@ can be downloaded; you have %@. The download is saved in your download folder and shown in the file manager once its signature is checked; install it the way you installed this version.</source>
        <translation>Brinvale %@ can be downloaded; you have %@. The download is saved in your download folder and shown in the file manager once its signature is checked; install it the way you installed this version.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Release Notes</source>
        <translation>Release Notes</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Update Error</source>
        <translation>Update Error</translation>
    </message>
    <message>
        <source>Brinvale could not reach the update server.</source>
        <translation>Brinvale could not reach the update server.</translation>
    </message>
    <message>
        <source>The update information could not be read.</source>
        <translation>The update information could not be read.</translation>
    </message>
    <message>
        <source>The update address is not a secure https address, so it was not opened.</source>
        <translation>The update address is not a secure https address, so it was not opened.</translation>
    </message>
    <message>
        <source>The update could not be downloaded.</source>
        <translation>The update could not be downloaded.</translation>
    </message>
    <message>
        <source>The update could not be saved in your download folder.</source>
        <translation>The update could not be saved in your download folder.</translation>
    </message>
    <message>
        <source>Signature failure: the downloaded file is not signed by the makers of Brinvale, so it has been deleted.</source>
        <translation>Signature failure: the downloaded file is not signed by the makers of Brinvale, so it has been deleted.</translation>
    </message>
</context>
</TS>
