<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="de">
<context>
    <name>TfrmMain</name>
    <message>
        <location filename="../updater/main.cpp" line="+19"/>
        <source>CVSMS Updater</source>
        <translation>CVSMS-Aktualisierung</translation>
    </message>
</context>
<context>
    <name>TfrmPopup</name>
    <message>
        <location filename="../updater/UpdaterIcons.cpp" line="+124"/>
        <source>Corvane SMS update</source>
        <translation>Aktualisierung von Corvane SMS</translation>
    </message>
</context>
<context>
    <name>corvane::updater::TfrmMain</name>
    <message>
        <location filename="../updater/TfrmMain.cpp" line="+98"/>
        <location line="+113"/>
        <location line="+230"/>
        <source>CVSMS Updater</source>
        <translation>CVSMS-Aktualisierung</translation>
    </message>
    <message>
        <location line="-308"/>
        <source>Percentage downloaded</source>
        <translation>Heruntergeladen in Prozent</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Download time remaining</source>
        <translation>Verbleibende Ladezeit</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Download progress</source>
        <translation>Ladefortschritt</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+53"/>
        <source>Apply Update</source>
        <translation>Aktualisierung anwenden</translation>
    </message>
    <message>
        <location line="-50"/>
        <location line="+47"/>
        <source>Cancel Download</source>
        <translation>Laden abbrechen</translation>
    </message>
    <message>
        <location line="-44"/>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <location line="+27"/>
        <location line="+94"/>
        <source>Percentage downloaded : </source>
        <translation>Heruntergeladen : </translation>
    </message>
    <message>
        <location line="-93"/>
        <location line="+94"/>
        <source>Download time remaining : </source>
        <translation>Verbleibende Zeit : </translation>
    </message>
    <message>
        <location line="-84"/>
        <source>Show Progress</source>
        <translation>Fortschritt zeigen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Download Update</source>
        <translation>Aktualisierung laden</translation>
    </message>
    <message>
        <location line="-40"/>
        <location line="+49"/>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <location line="+77"/>
        <source>An update is available for CVSMS.<byte value="xd"/>
To download it now, click here.</source>
        <translation>Für CVSMS gibt es eine Aktualisierung.<byte value="xd"/>
Zum Herunterladen hier klicken.</translation>
    </message>
    <message>
        <location line="+153"/>
        <location line="+239"/>
        <source>Cannot update CVSMS.<byte value="xd"/>
This installation has no release key to check the update with.</source>
        <translation>CVSMS kann nicht aktualisiert werden.<byte value="xd"/>
Diese Installation hat keinen Schlüssel, um die Aktualisierung zu prüfen.</translation>
    </message>
    <message>
        <location line="-213"/>
        <source>No download address was given.</source>
        <translation>Es wurde keine Download-Adresse angegeben.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+35"/>
        <location line="+182"/>
        <source>The CVSMS update was refused.<byte value="xd"/>
Its signature is missing or does not match.</source>
        <translation>Die Aktualisierung von CVSMS wurde abgelehnt.<byte value="xd"/>
Ihre Signatur fehlt oder passt nicht.</translation>
    </message>
    <message>
        <location line="-209"/>
        <source>Unable to create a file in %1.</source>
        <translation>In %1 kann keine Datei angelegt werden.</translation>
    </message>
    <message>
        <location line="+22"/>
        <location line="+12"/>
        <location line="+8"/>
        <source>The downloaded file cannot be written.</source>
        <translation>Die geladene Datei kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Click here to apply the CVSMS update now. This will shutdown CVSMS if it is running</source>
        <translation>Hier klicken, um die Aktualisierung von CVSMS jetzt anzuwenden. Ein laufendes CVSMS wird dabei beendet</translation>
    </message>
    <message>
        <location line="+92"/>
        <source>Cannot find update file</source>
        <translation>Die Aktualisierungsdatei wurde nicht gefunden</translation>
    </message>
    <message>
        <location line="+58"/>
        <source>Please close CVSMS and select &apos;Apply <byte value="xd"/>
 Update&apos; from the popup menu.</source>
        <translation>Bitte schließen Sie CVSMS und wählen Sie &apos;Aktualisierung <byte value="xd"/>
 anwenden&apos; im Kontextmenü.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Cannot update CVSMS.<byte value="xd"/>
The program file could not be replaced; the current version was kept.</source>
        <translation>CVSMS kann nicht aktualisiert werden.<byte value="xd"/>
Die Programmdatei konnte nicht ersetzt werden; die jetzige Version bleibt.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Cannot update CVSMS.<byte value="xd"/>
Newer file has an older version number.</source>
        <translation>CVSMS kann nicht aktualisiert werden.<byte value="xd"/>
Die neuere Datei hat eine ältere Versionsnummer.</translation>
    </message>
</context>
<context>
    <name>corvane::updater::TfrmPopup</name>
    <message>
        <location filename="../updater/TfrmPopup.cpp" line="+50"/>
        <source>CVSMS Updater notice</source>
        <translation>Hinweis der CVSMS-Aktualisierung</translation>
    </message>
    <message>
        <location line="+27"/>
        <location line="+1"/>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Corvane SMS update</source>
        <translation>Aktualisierung von Corvane SMS</translation>
    </message>
</context>
</TS>
