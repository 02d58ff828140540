<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="de">
<context>
    <name>CountryLookupCombo</name>
    <message>
        <location filename="../client/widgets/CountryLookupCombo.cpp" line="+74"/>
        <source>+%1 (not in the country list)</source>
        <translation>+%1 (nicht in der Länderliste)</translation>
    </message>
</context>
<context>
    <name>GsmEncoding</name>
    <message>
        <location filename="../client/compose/GsmEncoding.cpp" line="+155"/>
        <source>GSM 7-bit</source>
        <translation>GSM 7-Bit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>UCS-2</source>
        <translation>UCS-2</translation>
    </message>
</context>
<context>
    <name>HttpChannel</name>
    <message>
        <location filename="../platform/rpc/HttpChannel.cpp" line="+622"/>
        <source>A remote call is already running; calls cannot overlap.</source>
        <translation>Ein Aufruf an den Dienst läuft bereits; Aufrufe können sich nicht überschneiden.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The service endpoint &quot;%1&quot; is not a valid http or https address.</source>
        <translation>Die Dienstadresse „%1“ ist keine gültige http- oder https-Adresse.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>A remote call needs a running application object.</source>
        <translation>Ein Aufruf an den Dienst braucht ein laufendes Anwendungsobjekt.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>The CA certificate file &quot;%1&quot; could not be read or holds no PEM certificate.</source>
        <translation>Die CA-Zertifikatsdatei „%1“ kann nicht gelesen werden oder enthält kein PEM-Zertifikat.</translation>
    </message>
    <message>
        <location line="+136"/>
        <source>Waiting for the service at %1 was stopped.</source>
        <translation>Das Warten auf den Dienst unter %1 wurde beendet.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Could not connect to the service at %1 within %2 seconds.</source>
        <translation>Innerhalb von %2 Sekunden kam keine Verbindung zum Dienst unter %1 zustande.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The service at %1 did not answer within %2 seconds.</source>
        <translation>Der Dienst unter %1 hat nicht innerhalb von %2 Sekunden geantwortet.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The host &quot;%1&quot; of the service endpoint was not found.</source>
        <translation>Der Rechner „%1“ der Dienstadresse wurde nicht gefunden.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The proxy &quot;%1&quot; was not found.</source>
        <translation>Der Proxy „%1“ wurde nicht gefunden.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+31"/>
        <location line="+4"/>
        <source>The service at %1 closed the connection before it sent a reply.</source>
        <translation>Der Dienst unter %1 hat die Verbindung geschlossen, bevor er geantwortet hat.</translation>
    </message>
    <message>
        <location line="-31"/>
        <source>The connection to the proxy %1 was refused.</source>
        <translation>Die Verbindung zum Proxy %1 wurde abgelehnt.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The connection to %1 was refused; no service is listening there.</source>
        <translation>Die Verbindung zu %1 wurde abgelehnt; dort wartet kein Dienst.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+29"/>
        <location line="+29"/>
        <source>No connection to the service at %1: %2</source>
        <translation>Keine Verbindung zum Dienst unter %1: %2</translation>
    </message>
    <message>
        <location line="-54"/>
        <source>The reply from %1 is larger than the limit of %2 bytes.</source>
        <translation>Die Antwort von %1 ist größer als die Grenze von %2 Bytes.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>The secure connection to the proxy %1 failed: %2.</source>
        <translation>Die sichere Verbindung zum Proxy %1 ist fehlgeschlagen: %2.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The secure connection to %1 failed: %2.</source>
        <translation>Die sichere Verbindung zu %1 ist fehlgeschlagen: %2.</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+24"/>
        <source>The service at %1 closed the connection in the middle of its reply.</source>
        <translation>Der Dienst unter %1 hat die Verbindung mitten in seiner Antwort geschlossen.</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>The service at %1 sent a reply that is not valid HTTP: %2.</source>
        <translation>Der Dienst unter %1 hat eine Antwort gesendet, die kein gültiges HTTP ist: %2.</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+31"/>
        <source>The proxy %1 asks for a user name and password that it accepts (HTTP 407).</source>
        <translation>Der Proxy %1 verlangt einen Benutzernamen und ein Passwort, die er annimmt (HTTP 407).</translation>
    </message>
    <message>
        <location line="-26"/>
        <source>The proxy %1 refused to pass the call on to %2 (HTTP %3).</source>
        <translation>Der Proxy %1 hat den Aufruf nicht an %2 weitergegeben (HTTP %3).</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The proxy %1 failed: %2</source>
        <translation>Der Proxy %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>The service at %1 sent an empty reply.</source>
        <translation>Der Dienst unter %1 hat eine leere Antwort gesendet.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>The service at %1 answered HTTP %2 %3 without a message.</source>
        <translation>Der Dienst unter %1 hat mit HTTP %2 %3 ohne Nachricht geantwortet.</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <location filename="../client/addressbook/TfrmContacts.cpp" line="+1338"/>
        <source>No records imported</source>
        <translation>Keine Datensätze importiert</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 records imported</source>
        <translation>%1 Datensätze importiert</translation>
    </message>
    <message>
        <location line="-351"/>
        <location filename="../client/addressbook/TfrmGroups.cpp" line="+315"/>
        <source>Delete record?</source>
        <translation>Datensatz löschen?</translation>
    </message>
</context>
<context>
    <name>TDM</name>
    <message>
        <location filename="../client/store/CVSMSDM.cpp" line="+111"/>
        <source>Could not find the data file %1. Cannot open form.</source>
        <translation>Die Datendatei %1 wurde nicht gefunden. Das Fenster kann nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>TEncodingInspector</name>
    <message>
        <location filename="../client/compose/EncodingInspector.cpp" line="+47"/>
        <source>Encoding</source>
        <translation>Kodierung</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>The message goes as GSM 7-bit text: 160 characters a part, 153 in a longer message</source>
        <translation>Die Nachricht geht als GSM-7-Bit-Text: 160 Zeichen je Teil, 153 in einer längeren Nachricht</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Some characters make the message UCS-2: 70 characters a part, 67 in a longer message. Click to see them.</source>
        <translation>Einige Zeichen machen die Nachricht zu UCS-2: 70 Zeichen je Teil, 67 in einer längeren Nachricht. Klicken, um sie zu sehen.</translation>
    </message>
</context>
<context>
    <name>TLocalToUTCAndBack</name>
    <message>
        <location filename="../client/status/LocalToUTCAndBack.cpp" line="+46"/>
        <source>The time zone of the system cannot be determined.</source>
        <translation>Die Zeitzone des Systems kann nicht bestimmt werden.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>The local date and time to convert are not valid.</source>
        <translation>Das umzurechnende lokale Datum und die Uhrzeit sind ungültig.</translation>
    </message>
</context>
<context>
    <name>TMsgEditor</name>
    <message>
        <location filename="../client/compose/MsgEditor.cpp" line="+169"/>
        <source>Laugh</source>
        <translation>Lachen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Smile</source>
        <translation>Lächeln</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wink</source>
        <translation>Zwinkern</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bored</source>
        <translation>Gelangweilt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Shocked</source>
        <translation>Schockiert</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Upset</source>
        <translation>Verärgert</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Angry</source>
        <translation>Wütend</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cry</source>
        <translation>Weinen</translation>
    </message>
    <message>
        <location line="+79"/>
        <source>Font</source>
        <translation>Schrift</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Title</source>
        <translation>Anrede</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Forename</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Surname</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Insert Phrase</source>
        <translation>Baustein einfügen</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Create Phrase</source>
        <translation>Baustein anlegen</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Insert Message</source>
        <translation>Nachricht einfügen</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Create Message</source>
        <translation>Nachricht anlegen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Sent Messages</source>
        <translation>Gesendete Nachrichten</translation>
    </message>
    <message>
        <location filename="../client/compose/MsgRules.cpp" line="+97"/>
        <source>The character &apos;#&apos; is reserved for use by CVSMS <byte value="xd"/>
in templates. Please edit your message and remove <byte value="xd"/>
any extraneous &apos;#&apos; characters</source>
        <translation>Das Zeichen &apos;#&apos; ist für CVSMS in Vorlagen reserviert. <byte value="xd"/>
Bitte bearbeiten Sie Ihre Nachricht und entfernen Sie <byte value="xd"/>
überzählige &apos;#&apos;-Zeichen</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The form field &apos;%1&apos; does not exist.</source>
        <translation>Das Feld &apos;%1&apos; gibt es nicht.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Custom 1</source>
        <translation>Eigenes 1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Custom 2</source>
        <translation>Eigenes 2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Custom 3</source>
        <translation>Eigenes 3</translation>
    </message>
</context>
<context>
    <name>TPhoneNumber</name>
    <message>
        <location filename="../client/store/PhoneNumber.cpp" line="+97"/>
        <source>A phone number is required</source>
        <translation>Eine Telefonnummer ist nötig</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The number &quot;%1&quot; has no digits to send to.</source>
        <translation>Die Nummer „%1“ hat keine Ziffern, an die gesendet werden kann.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The number &quot;%1&quot; holds characters that are not digits.</source>
        <translation>Die Nummer „%1“ enthält Zeichen, die keine Ziffern sind.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The number &quot;%1&quot; does not begin with a country code of the country list. Write it with a known country code, or write the national number and choose its country.</source>
        <translation>Die Nummer „%1“ beginnt nicht mit einer Ländervorwahl der Länderliste. Schreiben Sie sie mit einer bekannten Ländervorwahl, oder schreiben Sie die nationale Nummer und wählen Sie ihr Land.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The number &quot;%1&quot; has more than %2 digits with its country code; no phone number is that long. Two numbers may have been written together.</source>
        <translation>Die Nummer „%1“ hat mit ihrer Ländervorwahl mehr als %2 Ziffern; so lang ist keine Telefonnummer. Vielleicht wurden zwei Nummern zusammengeschrieben.</translation>
    </message>
    <message>
        <location line="+249"/>
        <source>The number &quot;%1&quot; has no country code. Choose its country and send it again.</source>
        <translation>Die Nummer „%1“ hat keine Ländervorwahl. Wählen Sie ihr Land und senden Sie sie erneut.</translation>
    </message>
</context>
<context>
    <name>TPreviewModel</name>
    <message>
        <location filename="../client/send/TfrmPreview.cpp" line="+120"/>
        <source>Recipient</source>
        <translation>Empfänger</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Number</source>
        <translation>Nummer</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Characters</source>
        <translation>Zeichen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Packets</source>
        <translation>Teile</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Encoding</source>
        <translation>Kodierung</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Parts</source>
        <translation>Teile beim Betreiber</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Credits</source>
        <translation>Guthaben</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
</context>
<context>
    <name>TScriptedSender</name>
    <message>
        <location filename="../client/send/ScriptedSend.cpp" line="+124"/>
        <source>An unexpected error occurred.</source>
        <translation>Ein unerwarteter Fehler ist aufgetreten.</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>The groups of the address book could not be read.</source>
        <translation>Die Gruppen des Adressbuchs konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>There is no group named &quot;%1&quot;.</source>
        <translation>Es gibt keine Gruppe namens „%1“.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The contacts of the address book could not be read.</source>
        <translation>Die Kontakte des Adressbuchs konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>There is no contact named &quot;%1&quot;.</source>
        <translation>Es gibt keinen Kontakt namens „%1“.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&quot;%1&quot; names %2 contacts; give the whole name.</source>
        <translation>„%1“ passt auf %2 Kontakte; geben Sie den ganzen Namen an.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>There is no message text to send</source>
        <translation>Es gibt keinen Nachrichtentext zum Senden</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+21"/>
        <source>There are no recipients</source>
        <translation>Es gibt keine Empfänger</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>The time &quot;%1&quot; is not of the form YYYY-MM-DD HH:MM.</source>
        <translation>Die Zeit „%1“ hat nicht die Form JJJJ-MM-TT HH:MM.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Transmission time is set in the past. Please re-enter.</source>
        <translation>Der Sendezeitpunkt liegt in der Vergangenheit. Bitte neu eingeben.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>message %1</source>
        <translation>Nachricht %1</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>A message was refused while the batch was built.</source>
        <translation>Beim Zusammenstellen wurde eine Nachricht abgelehnt.</translation>
    </message>
    <message>
        <location line="+146"/>
        <source>The client does not know this request.</source>
        <translation>Der Client kennt diese Anfrage nicht.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The running client is logged in as another user; close it or leave out --user.</source>
        <translation>Der laufende Client ist als ein anderer Benutzer angemeldet; schließen Sie ihn oder lassen Sie --user weg.</translation>
    </message>
</context>
<context>
    <name>TSendController</name>
    <message>
        <location filename="../client/send/SendController.cpp" line="+328"/>
        <source>This action will overwrite numbers you currently have in the &apos;To&apos; list.</source>
        <translation>Dies überschreibt die Nummern, die jetzt in der Liste &apos;An&apos; stehen.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>[%1 Recipients added from Contact list]</source>
        <translation>[%1 Empfänger aus der Kontaktliste hinzugefügt]</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>&lt;&lt; Click to Add &gt;&gt;</source>
        <translation>&lt;&lt; Zum Hinzufügen klicken &gt;&gt;</translation>
    </message>
    <message>
        <location line="+102"/>
        <source>Maximum allowable text message credits would be exceeded.</source>
        <translation>Die höchstens erlaubten Guthaben je Nachricht würden überschritten.</translation>
    </message>
    <message>
        <location line="+80"/>
        <source>There is no message text to send</source>
        <translation>Es gibt keinen Nachrichtentext zum Senden</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>There are no recipients</source>
        <translation>Es gibt keine Empfänger</translation>
    </message>
    <message>
        <location line="+164"/>
        <source>Asking the service for the current credit...</source>
        <translation>Der Dienst wird nach dem aktuellen Guthaben gefragt...</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Nothing was sent: every message was left out.</source>
        <translation>Nichts wurde gesendet: jede Nachricht wurde weggelassen.</translation>
    </message>
    <message numerus="yes">
        <location line="+7"/>
        <source>Sending %n message(s); waiting for the service&apos;s answer. Press Esc to stop waiting.</source>
        <translation>
            <numerusform>Sende %n Nachricht; warte auf die Antwort des Dienstes. Esc beendet das Warten.</numerusform>
            <numerusform>Sende %n Nachrichten; warte auf die Antwort des Dienstes. Esc beendet das Warten.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>The service did not confirm the send: %1<byte value="xd"/>
<byte value="xd"/>
The %n message(s) may have been sent and charged. They are shown as &quot;Not confirmed&quot; and are checked with the service as soon as it answers again. Do not send them again.</source>
        <translation>
            <numerusform>Der Dienst hat den Versand nicht bestätigt: %1<byte value="xd"/>
<byte value="xd"/>
Die %n Nachricht ist vielleicht gesendet und berechnet worden. Sie wird als „Nicht bestätigt“ gezeigt und beim Dienst geprüft, sobald er wieder antwortet. Senden Sie sie nicht noch einmal.</numerusform>
            <numerusform>Der Dienst hat den Versand nicht bestätigt: %1<byte value="xd"/>
<byte value="xd"/>
Die %n Nachrichten sind vielleicht gesendet und berechnet worden. Sie werden als „Nicht bestätigt“ gezeigt und beim Dienst geprüft, sobald er wieder antwortet. Senden Sie sie nicht noch einmal.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+20"/>
        <source>They will be delivered on %1.</source>
        <translation>Sie werden am %1 zugestellt.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The messages were sent and charged, but the local log of sent messages could not be saved: %1</source>
        <translation>Die Nachrichten wurden gesendet und berechnet, aber das lokale Protokoll der gesendeten Nachrichten konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Asking the service about the send it has not confirmed...</source>
        <translation>Der Dienst wird nach dem unbestätigten Versand gefragt...</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Checking unfinished sends with the service...</source>
        <translation>Unfertige Sendungen werden beim Dienst geprüft...</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Sends that were cut short have been checked with the service.</source>
        <translation>Abgebrochene Sendungen wurden beim Dienst geprüft.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The service has answered about the send it had not confirmed.</source>
        <translation>Der Dienst hat zum unbestätigten Versand geantwortet.</translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <source>%n message(s) had been sent.</source>
        <translation>
            <numerusform>%n Nachricht war gesendet worden.</numerusform>
            <numerusform>%n Nachrichten waren gesendet worden.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <source>%n message(s) were not sent.</source>
        <translation>
            <numerusform>%n Nachricht wurde nicht gesendet.</numerusform>
            <numerusform>%n Nachrichten wurden nicht gesendet.</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../client/send/ScriptedSend.cpp" line="-171"/>
        <location filename="../client/send/SendController.cpp" line="-124"/>
        <source>Not enough credit to send %1 messages.</source>
        <translation>Nicht genug Guthaben, um %1 Nachrichten zu senden.</translation>
    </message>
    <message>
        <location line="+33"/>
        <location filename="../client/send/SendController.cpp" line="+40"/>
        <source>Message(s) successfully dispatched.</source>
        <translation>Nachricht(en) erfolgreich versandt.</translation>
    </message>
</context>
<context>
    <name>TSendPreview</name>
    <message>
        <location filename="../client/send/SendPreview.cpp" line="+14"/>
        <source>Over %1 characters (%2)</source>
        <translation>Über %1 Zeichen (%2)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Over the maximum of %1 characters (%2)</source>
        <translation>Über dem Höchstwert von %1 Zeichen (%2)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>No number</source>
        <translation>Keine Nummer</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The number holds characters other than digits</source>
        <translation>Die Nummer enthält andere Zeichen als Ziffern</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Not sent: %1</source>
        <translation>Wird nicht gesendet: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Empty field: %1</source>
        <translation>Leeres Feld: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1: the repair dialog will ask</source>
        <translation>%1: das Reparaturfenster fragt nach</translation>
    </message>
</context>
<context>
    <name>TSkinData</name>
    <message>
        <location filename="../client/personal/SkinEngine.cpp" line="+59"/>
        <source>The skin file %1 cannot be used: %2</source>
        <translation>Die Oberflächendatei %1 kann nicht verwendet werden: %2</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>a comment is not closed.</source>
        <translation>ein Kommentar ist nicht geschlossen.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>a quoted text is not closed.</source>
        <translation>ein Text in Anführungszeichen ist nicht geschlossen.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>a brace is closed that was never opened.</source>
        <translation>eine geschweifte Klammer wird geschlossen, die nie geöffnet wurde.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>it is not a text file.</source>
        <translation>sie ist keine Textdatei.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>a brace is not closed.</source>
        <translation>eine geschweifte Klammer ist nicht geschlossen.</translation>
    </message>
    <message>
        <location line="+126"/>
        <source>The skin file %1 cannot be read: %2</source>
        <translation>Die Oberflächendatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+3"/>
        <source>it is larger than 1 MB.</source>
        <translation>sie ist größer als 1 MB.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>it is not UTF-8 text.</source>
        <translation>sie ist kein UTF-8-Text.</translation>
    </message>
</context>
<context>
    <name>TSkinManager</name>
    <message>
        <location line="+38"/>
        <source>The skin file name %1 is not a file name in the Skins folder.</source>
        <translation>Der Name %1 ist kein Dateiname im Ordner Skins.</translation>
    </message>
</context>
<context>
    <name>TSkinStore</name>
    <message>
        <location line="-235"/>
        <source>Blue Fold</source>
        <translation>Blue Fold</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>iTunes</source>
        <translation>iTunes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>MacOS</source>
        <translation>MacOS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>XP Blue Steel Square</source>
        <translation>XP Blue Steel Square</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>X-Box</source>
        <translation>X-Box</translation>
    </message>
    <message>
        <location line="+164"/>
        <location line="+47"/>
        <source>&lt; None &gt;</source>
        <translation>&lt; Keine &gt;</translation>
    </message>
</context>
<context>
    <name>TTextMsgList</name>
    <message>
        <location filename="../client/send/TextMsgList.cpp" line="+130"/>
        <source>No message store assigned</source>
        <translation>Kein Nachrichtenspeicher zugewiesen</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>No connection to the service.</source>
        <translation>Keine Verbindung zum Dienst.</translation>
    </message>
    <message>
        <location filename="../client/send/SendRecovery.cpp" line="+38"/>
        <location filename="../client/send/TextMsgList.cpp" line="-126"/>
        <source>An unexpected error occurred.</source>
        <translation>Ein unerwarteter Fehler ist aufgetreten.</translation>
    </message>
    <message>
        <location line="+96"/>
        <source>Could not write the file %1.</source>
        <translation>Die Datei %1 konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Could not write the file %1: %2</source>
        <translation>Die Datei %1 konnte nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>TfrmAbout</name>
    <message>
        <location filename="../client/personal/AboutDialog.cpp" line="+89"/>
        <source>text messages from your desktop</source>
        <translation>SMS vom Schreibtisch aus</translation>
    </message>
    <message>
        <location line="+115"/>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>© The Corvane SMS developers. All rights reserved.</source>
        <translation>© Die Entwickler von Corvane SMS. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <location line="+81"/>
        <source>A Corvane open messaging project</source>
        <translation>Ein offenes Nachrichtenprojekt von Corvane</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Architect &amp; Developer</source>
        <translation>Architektur &amp; Entwicklung</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The Corvane SMS developers</source>
        <translation>Die Entwickler von Corvane SMS</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Translators</source>
        <translation>Übersetzer</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Danish - </source>
        <translation>Dänisch - </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dutch - </source>
        <translation>Niederländisch - </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>German - </source>
        <translation>Deutsch - </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Italian - </source>
        <translation>Italienisch - </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Portuguese (Brazilian) - </source>
        <translation>Portugiesisch (Brasilien) - </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Romanian - </source>
        <translation>Rumänisch - </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Slovenian - </source>
        <translation>Slowenisch - </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Swedish - </source>
        <translation>Schwedisch - </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>the Corvane community translators</source>
        <translation>die Übersetzer der Corvane-Gemeinschaft</translation>
    </message>
</context>
<context>
    <name>TfrmContacts</name>
    <message>
        <location filename="../client/addressbook/CsvImport.cpp" line="+18"/>
        <location filename="../client/addressbook/TfrmContacts.cpp" line="+307"/>
        <source>Cannot read the file %1: %2</source>
        <translation>Die Datei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <location line="+10"/>
        <location filename="../client/addressbook/TfrmContacts.cpp" line="-4"/>
        <source>Cannot open the file %1: %2</source>
        <translation>Die Datei %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>The file %1 begins as UTF-16 text but holds data that is not text.</source>
        <translation>Die Datei %1 beginnt als UTF-16-Text, enthält aber Daten, die kein Text sind.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The file %1 is not a text file that can be imported (it holds zero bytes). Save it as &quot;CSV UTF-8&quot; or as Unicode text and import it again.</source>
        <translation>Die Datei %1 ist keine importierbare Textdatei (sie enthält Null-Bytes). Speichern Sie sie als „CSV UTF-8“ oder als Unicode-Text und importieren Sie sie erneut.</translation>
    </message>
    <message>
        <location filename="../client/addressbook/TfrmContacts.cpp" line="-1205"/>
        <source>These entries were not imported, because their number cannot be stored as it is written:</source>
        <translation>Diese Einträge wurden nicht importiert, weil ihre Nummer so, wie sie geschrieben ist, nicht gespeichert werden kann:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>... and %1 more.</source>
        <translation>... und %1 weitere.</translation>
    </message>
    <message>
        <location line="+278"/>
        <source>&amp;Contacts</source>
        <translation>&amp;Kontakte</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Add</source>
        <translation>Neu</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Record</source>
        <translation>Datensatz</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Table</source>
        <translation>Tabelle</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Title</source>
        <translation>&amp;Anrede</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Forename</source>
        <translation>&amp;Vorname</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Surname</source>
        <translation>&amp;Nachname</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Country Code</source>
        <translation>Ländervorwahl</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cell &amp;Phone Number</source>
        <translation>&amp;Handynummer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Group</source>
        <translation>&amp;Gruppe</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Search &amp;for:</source>
        <translation>Suchen &amp;nach:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Search &amp;what:</source>
        <translation>Suchen &amp;in:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Select which group(s) you would like the imported records to belong to, then push [Import CSV] or [Import Outlook] as appropriate, to continue. <byte value="xd"/>
<byte value="xd"/>
If you do not want to import into any group, de-select all of the group check boxes prior to pushing either of the Import buttons.</source>
        <translation>Wählen Sie die Gruppe(n), zu denen die importierten Datensätze gehören sollen, und drücken Sie dann [CSV importieren] oder [Outlook importieren]. <byte value="xd"/>
<byte value="xd"/>
Wenn Sie in keine Gruppe importieren möchten, heben Sie vor dem Drücken eines der Import-Knöpfe die Auswahl aller Gruppen auf.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Select All</source>
        <translation>Alle wählen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>De-select All</source>
        <translation>Keine wählen</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+768"/>
        <source>Import CSV</source>
        <translation>CSV importieren</translation>
    </message>
    <message>
        <location line="-767"/>
        <location line="+893"/>
        <source>Import Outlook</source>
        <translation>Outlook importieren</translation>
    </message>
    <message>
        <location line="-892"/>
        <location line="+4"/>
        <source>First record</source>
        <translation>Erster Datensatz</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+4"/>
        <source>Prior record</source>
        <translation>Voriger Datensatz</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+4"/>
        <source>Next record</source>
        <translation>Nächster Datensatz</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+4"/>
        <source>Last record</source>
        <translation>Letzter Datensatz</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Groups of the imported contacts</source>
        <translation>Gruppen der importierten Kontakte</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import progress</source>
        <translation>Importfortschritt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Keyboard state</source>
        <translation>Tastaturstatus</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+78"/>
        <source>Custom 1</source>
        <translation>Eigenes 1</translation>
    </message>
    <message>
        <location line="-78"/>
        <location line="+78"/>
        <source>Custom 2</source>
        <translation>Eigenes 2</translation>
    </message>
    <message>
        <location line="-78"/>
        <location line="+78"/>
        <source>Custom 3</source>
        <translation>Eigenes 3</translation>
    </message>
    <message>
        <location line="-74"/>
        <location line="+76"/>
        <source>Forename</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <location line="-76"/>
        <location line="+76"/>
        <source>Surname</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <location line="-76"/>
        <location line="+77"/>
        <source>Cell Phone Number</source>
        <translation>Handynummer</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Title</source>
        <translation>Anrede</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Country</source>
        <translation>Land</translation>
    </message>
    <message>
        <location line="+381"/>
        <source>The number &quot;%1&quot; is longer than a phone number can be.</source>
        <translation>Die Nummer „%1“ ist länger, als eine Telefonnummer sein kann.</translation>
    </message>
    <message>
        <location line="+130"/>
        <source>Delete all selected records?</source>
        <translation>Alle gewählten Datensätze löschen?</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Delete record?</source>
        <translation>Datensatz löschen?</translation>
    </message>
    <message>
        <location line="+73"/>
        <source>INS</source>
        <translation>EINF</translation>
    </message>
    <message>
        <location line="+138"/>
        <source>Line %1 of %2 has more than nine fields: a contact has no field for the ninth value. The contacts before it were imported.</source>
        <translation>Zeile %1 von %2 hat mehr als neun Felder: ein Kontakt hat kein Feld für den neunten Wert. Die Kontakte davor wurden importiert.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>&quot;%1&quot; is not a country dialling code.</source>
        <translation>„%1“ ist keine Ländervorwahl.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>No Thunderbird address book was found.</source>
        <translation>Es wurde kein Thunderbird-Adressbuch gefunden.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>vCard files (*.vcf)|*.VCF;|Any files (*.*)|*.*;</source>
        <translation>vCard-Dateien (*.vcf)|*.VCF;|Alle Dateien (*.*)|*.*;</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location filename="../client/addressbook/ThunderbirdBook.cpp" line="+23"/>
        <source>Cannot read the address book %1: %2</source>
        <translation>Das Adressbuch %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <location line="+105"/>
        <source>the file does not exist</source>
        <translation>die Datei existiert nicht</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>the file cannot be copied</source>
        <translation>die Datei kann nicht kopiert werden</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>it is not an address book</source>
        <translation>es ist kein Adressbuch</translation>
    </message>
</context>
<context>
    <name>TfrmEncoding</name>
    <message>
        <location filename="../client/compose/TfrmEncoding.cpp" line="+37"/>
        <source>%1: no GSM 7-bit look-alike</source>
        <translation>%1: kein ähnliches Zeichen in GSM 7-Bit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>a space</source>
        <translation>ein Leerzeichen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1: can be replaced by %2</source>
        <translation>%1: kann durch %2 ersetzt werden</translation>
    </message>
    <message numerus="yes">
        <location line="+35"/>
        <source> (%n times)</source>
        <translation>
            <numerusform> (%n-mal)</numerusform>
            <numerusform> (%n-mal)</numerusform>
        </translation>
    </message>
    <message>
        <location line="+7"/>
        <source>(in the signature)</source>
        <translation>(in der Signatur)</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Message Encoding</source>
        <translation>Kodierung der Nachricht</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>These characters make the message UCS-2, which carries only 70 characters a part (67 in a longer message) instead of 160 (153). They are highlighted in the message.</source>
        <translation>Diese Zeichen machen die Nachricht zu UCS-2, das nur 70 Zeichen je Teil trägt (67 in einer längeren Nachricht) statt 160 (153). Sie sind in der Nachricht hervorgehoben.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Characters that need UCS-2</source>
        <translation>Zeichen, die UCS-2 verlangen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Replace look-alikes</source>
        <translation>Ähnliche &amp;ersetzen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Replace curly quotes, dashes, the ellipsis and non-breaking spaces by their GSM 7-bit look-alikes (Ctrl+Z in the message takes it back)</source>
        <translation>Typografische Anführungszeichen, Striche, Auslassungspunkte und geschützte Leerzeichen durch ähnliche GSM-7-Bit-Zeichen ersetzen (Strg+Z in der Nachricht nimmt es zurück)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Replace look-alikes</source>
        <translation>Ähnliche ersetzen</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+1"/>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>TfrmFixBadMsg</name>
    <message>
        <location filename="../client/send/TfrmFixBadMsg.cpp" line="+46"/>
        <source>A bad message type format was presented when opening the Fix Bad Message form.<byte value="xd"/>
<byte value="xd"/>
Please report this error to Corvane.</source>
        <translation>Beim Öffnen des Fensters Nachricht reparieren wurde ein ungültiger Nachrichtentyp übergeben.<byte value="xd"/>
<byte value="xd"/>
Bitte melden Sie diesen Fehler an Corvane.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Fix Bad Message</source>
        <translation>Nachricht reparieren</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+8"/>
        <source>To</source>
        <translation>An</translation>
    </message>
    <message>
        <location line="-4"/>
        <source>Country</source>
        <translation>Land</translation>
    </message>
    <message>
        <location line="+11"/>
        <location line="+4"/>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Message Packets :</source>
        <translation>Nachrichtenteile :</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Characters :</source>
        <translation>Zeichen :</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <location line="+13"/>
        <location line="+2"/>
        <source>More help</source>
        <translation>Weitere Hilfe</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+26"/>
        <source>Message Options</source>
        <translation>Optionen für die Nachricht</translation>
    </message>
    <message>
        <location line="-22"/>
        <source>Edit this Message</source>
        <translation>Diese Nachricht bearbeiten</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Delete this message</source>
        <translation>Diese Nachricht löschen</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Delete all such messages</source>
        <translation>Alle solchen Nachrichten löschen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Send this message anyway</source>
        <translation>Diese Nachricht trotzdem senden</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Send all over-sized messages</source>
        <translation>Alle überlangen Nachrichten senden</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>This message exceeds the size for sending as a single message. You can still send it but it will be split into multiple messages, each of which will be subject to a charge.<byte value="xd"/>
<byte value="xd"/>
You may either edit the message directly or choose one of the available options in the list below.</source>
        <translation>Diese Nachricht ist zu lang für eine einzelne SMS. Sie kann trotzdem gesendet werden, wird dann aber in mehrere Nachrichten geteilt, die jede berechnet werden.<byte value="xd"/>
<byte value="xd"/>
Sie können die Nachricht direkt bearbeiten oder eine der Möglichkeiten in der Liste unten wählen.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>There is no number to send the message to.<byte value="xd"/>
<byte value="xd"/>
Select from one of the available options in the &apos;%1&apos; below.</source>
        <translation>Es gibt keine Nummer, an die die Nachricht gehen kann.<byte value="xd"/>
<byte value="xd"/>
Wählen Sie eine der Möglichkeiten unter &apos;%1&apos;.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The number to call contains non-numeric characters.<byte value="xd"/>
<byte value="xd"/>
Select from one of the available options in the &apos;%1&apos; below.</source>
        <translation>Die Nummer enthält Zeichen, die keine Ziffern sind.<byte value="xd"/>
<byte value="xd"/>
Wählen Sie eine der Möglichkeiten unter &apos;%1&apos;.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>This message exceeds the maximum total size for sending (640 characters).<byte value="xd"/>
<byte value="xd"/>
You may either edit the message directly or choose one of the available options in the list below.</source>
        <translation>Diese Nachricht überschreitet die größte sendbare Länge (640 Zeichen).<byte value="xd"/>
<byte value="xd"/>
Sie können die Nachricht direkt bearbeiten oder eine der Möglichkeiten in der Liste unten wählen.</translation>
    </message>
    <message>
        <location line="+103"/>
        <source>Please choose one of the &apos;%1&apos; first.</source>
        <translation>Bitte wählen Sie zuerst eine der &apos;%1&apos;.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>A phone number is required</source>
        <translation>Eine Telefonnummer ist nötig</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Message length exceeds maximum size. <byte value="xd"/>
Please reduce to %1 characters.</source>
        <translation>Die Nachricht ist länger als erlaubt. <byte value="xd"/>
Bitte kürzen Sie sie auf %1 Zeichen.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>As it will be sent, with its ending and the signature, the message has %1 characters; the limit is %2.</source>
        <translation>So wie sie gesendet wird, mit Schluss und Signatur, hat die Nachricht %1 Zeichen; die Grenze ist %2.</translation>
    </message>
</context>
<context>
    <name>TfrmGroups</name>
    <message>
        <location filename="../client/addressbook/TfrmGroups.cpp" line="-156"/>
        <source>&amp;Groups</source>
        <translation>&amp;Gruppen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Add</source>
        <translation>Neu</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+204"/>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <location line="-203"/>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import progress</source>
        <translation>Importfortschritt</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+29"/>
        <source>Group Name</source>
        <translation>Gruppenname</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>New Group Name</source>
        <translation>Neuer Gruppenname</translation>
    </message>
    <message>
        <location line="+106"/>
        <location line="+23"/>
        <source>Importing %1 of %2</source>
        <translation>Importiere %1 von %2</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <location filename="../client/addressbook/TfrmContacts.cpp" line="-334"/>
        <location line="+12"/>
        <location filename="../client/addressbook/TfrmGroups.cpp" line="-130"/>
        <location line="+37"/>
        <location filename="../client/send/SendDialogs.cpp" line="+38"/>
        <location filename="../client/shell/ClientProgram.cpp" line="+47"/>
        <location line="+12"/>
        <location filename="../client/shell/Prompts.cpp" line="+18"/>
        <location filename="../client/shell/TfrmMain.cpp" line="+474"/>
        <source>Corvane SMS</source>
        <translation>Corvane SMS</translation>
    </message>
    <message>
        <location filename="../client/send/ScriptedSend.cpp" line="-72"/>
        <location filename="../client/send/SendController.cpp" line="-715"/>
        <source>Templates can only be sent to numbers from <byte value="xd"/>
<byte value="xd"/>
your address book.</source>
        <translation>Vorlagen können nur an Nummern gesendet werden aus <byte value="xd"/>
<byte value="xd"/>
Ihrem Adressbuch.</translation>
    </message>
    <message>
        <location filename="../client/send/SendController.cpp" line="+13"/>
        <source>An unexpected error occurred.</source>
        <translation>Ein unerwarteter Fehler ist aufgetreten.</translation>
    </message>
    <message>
        <location filename="../client/addressbook/TfrmContacts.cpp" line="-909"/>
        <location line="+1244"/>
        <location filename="../client/send/SendDialogs.cpp" line="+12"/>
        <location line="+13"/>
        <location filename="../client/shell/Prompts.cpp" line="+12"/>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../client/send/SendDialogs.cpp" line="-6"/>
        <location filename="../client/shell/Prompts.cpp" line="+5"/>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <location filename="../client/shell/Prompts.cpp" line="+6"/>
        <source>Server Error</source>
        <translation>Serverfehler</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Server Message</source>
        <translation>Servermeldung</translation>
    </message>
    <message>
        <location filename="../client/shell/TfrmMain.cpp" line="+37"/>
        <source>&amp;Contacts</source>
        <translation>&amp;Kontakte</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Groups</source>
        <translation>&amp;Gruppen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Fields</source>
        <translation>&amp;Felder</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Phrases</source>
        <translation>&amp;Bausteine</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Messages</source>
        <translation>&amp;Nachrichten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <location line="+2"/>
        <source> To </source>
        <translation> An </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Clear list of recipients</source>
        <translation>Empfängerliste leeren</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Choose from contact list</source>
        <translation>Aus der Kontaktliste wählen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Message Packets :</source>
        <translation>Nachrichtenteile :</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Characters :</source>
        <translation>Zeichen :</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Click here to browse our online FAQ and help list</source>
        <translation>Hier klicken für die Online-Hilfe und häufige Fragen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source> From </source>
        <translation> Von </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Number</source>
        <translation>Nummer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Send with the sender name</source>
        <translation>Mit dem Absendernamen senden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Send with the sender number</source>
        <translation>Mit der Absendernummer senden</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Messages</source>
        <translation>Nachrichten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Buy More</source>
        <translation>&amp;Mehr kaufen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Send Now (F5)</source>
        <translation>Jetzt senden (F5)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Schedule Send</source>
        <translation>Später senden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>See each message and its cost before sending (Ctrl+P)</source>
        <translation>Jede Nachricht und ihre Kosten vor dem Senden sehen (Strg+P)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+2"/>
        <source>Stop waiting</source>
        <translation>Nicht mehr warten</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Stop waiting for the service&apos;s answer (Esc)</source>
        <translation>Nicht mehr auf die Antwort des Dienstes warten (Esc)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Send status</source>
        <translation>Sendestatus</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../client/shell/TfrmMainSession.cpp" line="+121"/>
        <location line="+40"/>
        <source>Available : </source>
        <translation>Verfügbar : </translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The settings file is not open.</source>
        <translation>Die Einstellungsdatei ist nicht geöffnet.</translation>
    </message>
    <message>
        <location line="+107"/>
        <source>&lt;&lt; Click to Add &gt;&gt;</source>
        <translation>&lt;&lt; Zum Hinzufügen klicken &gt;&gt;</translation>
    </message>
    <message>
        <location filename="../client/shell/TfrmMainSession.cpp" line="-75"/>
        <source>Auto Login failed. Auto login option reset. Please login manually.</source>
        <translation>Die automatische Anmeldung ist fehlgeschlagen und wurde ausgeschaltet. Bitte melden Sie sich von Hand an.</translation>
    </message>
    <message>
        <location line="+31"/>
        <source> CVSMS will now terminate</source>
        <translation> CVSMS wird jetzt beendet</translation>
    </message>
    <message>
        <location line="+72"/>
        <source>A newer version of Corvane SMS is available.
Install it through the system&apos;s package manager.</source>
        <translation>Es gibt eine neuere Version von Corvane SMS.
Installieren Sie sie über die Paketverwaltung des Systems.</translation>
    </message>
    <message>
        <location filename="../client/shell/MainWindowAccess.cpp" line="+159"/>
        <source>Speed send %1: %2</source>
        <translation>Schnellversand %1: %2</translation>
    </message>
    <message>
        <location filename="../client/shell/ClientProgram.cpp" line="+122"/>
        <source>Another Corvane SMS program is using the data files in %1.</source>
        <translation>Ein anderes Programm von Corvane SMS benutzt die Datendateien in %1.</translation>
    </message>
</context>
<context>
    <name>TfrmOptions</name>
    <message>
        <location filename="../client/personal/OptionsDialog.cpp" line="+231"/>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Signature</source>
        <translation>Signatur</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Auto Login</source>
        <translation>Automatisch anmelden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skin</source>
        <translation>Oberfläche</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Custom 1</source>
        <translation>Eigenes 1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Custom 2</source>
        <translation>Eigenes 2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Custom 3</source>
        <translation>Eigenes 3</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Additional Skins</source>
        <translation>Weitere Oberflächen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Phrase Number</source>
        <translation>Baustein Nummer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Message Number</source>
        <translation>Nachricht Nummer</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Phrase</source>
        <translation>Baustein</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TfrmPreview</name>
    <message>
        <location filename="../client/send/TfrmPreview.cpp" line="+8"/>
        <source>Messages: %1    Credits: %2    Credit left after sending: %3</source>
        <translation>Nachrichten: %1    Guthaben: %2    Guthaben nach dem Senden: %3</translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n message(s) need a decision in the repair dialog and are not counted.</source>
        <translation>
            <numerusform>%n Nachricht braucht eine Entscheidung im Reparaturfenster und wird nicht mitgezählt.</numerusform>
            <numerusform>%n Nachrichten brauchen eine Entscheidung im Reparaturfenster und werden nicht mitgezählt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>%n message(s) cannot be sent as their number is written and are not counted.</source>
        <translation>
            <numerusform>%n Nachricht wird wegen ihrer Nummer nicht gesendet und nicht mitgezählt.</numerusform>
            <numerusform>%n Nachrichten werden wegen ihrer Nummer nicht gesendet und nicht mitgezählt.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+72"/>
        <source>Send Preview</source>
        <translation>Vorschau des Versands</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>From: %1</source>
        <translation>Von: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Messages to send</source>
        <translation>Zu sendende Nachrichten</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Totals</source>
        <translation>Summen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Not enough credit: sending would be refused. Buy more credit or remove recipients.</source>
        <translation>Nicht genug Guthaben: das Senden würde abgelehnt. Kaufen Sie Guthaben oder entfernen Sie Empfänger.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Send Now</source>
        <translation>Jetzt &amp;senden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Send Now</source>
        <translation>Jetzt senden</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>TfrmSMSTo</name>
    <message>
        <location filename="../client/send/TfrmSMSTo.cpp" line="+48"/>
        <source>SMS Recipients</source>
        <translation>SMS-Empfänger</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>&amp;Groups</source>
        <translation>&amp;Gruppen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+4"/>
        <source>Search for a contact</source>
        <translation>Einen Kontakt suchen</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+1"/>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TfrmScheduleSend</name>
    <message>
        <location filename="../client/send/TfrmScheduleSend.cpp" line="+106"/>
        <source>Schedule Send</source>
        <translation>Später senden</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+5"/>
        <source>Message will be sent: </source>
        <translation>Die Nachricht wird gesendet: </translation>
    </message>
    <message>
        <location line="-4"/>
        <location line="+2"/>
        <source>Hour</source>
        <translation>Stunde</translation>
    </message>
    <message>
        <location line="-1"/>
        <location line="+2"/>
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location line="+35"/>
        <source> at </source>
        <translation> um </translation>
    </message>
    <message>
        <location line="+14"/>
        <source>The clocks go forward at that time, so %1 does not exist on that day: the message will be sent at %2, the first moment after the change.</source>
        <translation>Zu dieser Zeit wird die Uhr vorgestellt, %1 gibt es an diesem Tag also nicht: die Nachricht wird um %2 gesendet, dem ersten Zeitpunkt nach der Umstellung.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The clocks go back at that time, so %1 occurs twice on that day: the message will be sent at the first of the two.</source>
        <translation>Zu dieser Zeit wird die Uhr zurückgestellt, %1 kommt an diesem Tag also zweimal vor: die Nachricht wird beim ersten Mal gesendet.</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Transmission time is set in the past. Please re-enter.</source>
        <translation>Der Sendezeitpunkt liegt in der Vergangenheit. Bitte neu eingeben.</translation>
    </message>
</context>
<context>
    <name>TfrmSelectContact</name>
    <message>
        <location filename="../client/send/TfrmSelectContact.cpp" line="+47"/>
        <source>Select Contact</source>
        <translation>Kontakt wählen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Search Criteria</source>
        <translation>Suchkriterien</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+4"/>
        <source>Search for:</source>
        <translation>Suchen nach:</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+4"/>
        <source>Search what:</source>
        <translation>Suchen in:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+13"/>
        <source>Forename</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <location line="-13"/>
        <location line="+13"/>
        <source>Surname</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <location line="-13"/>
        <location line="+14"/>
        <source>Cell Phone Number</source>
        <translation>Handynummer</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Title</source>
        <translation>Anrede</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>First</source>
        <translation>Erster</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Prior</source>
        <translation>Voriger</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Next</source>
        <translation>Nächster</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Last</source>
        <translation>Letzter</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TfrmSentMessages</name>
    <message>
        <location filename="../client/status/StatusTexts.cpp" line="+21"/>
        <source>Unknown status (%1)</source>
        <translation>Unbekannter Status (%1)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Message unknown</source>
        <translation>Nachricht unbekannt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Message queued</source>
        <translation>Nachricht in Warteschlange</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Delivered</source>
        <translation>Zugestellt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Received by recipient</source>
        <translation>Vom Empfänger erhalten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Error with message</source>
        <translation>Fehler in der Nachricht</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>User cancelled message delivery</source>
        <translation>Zustellung vom Benutzer abgebrochen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Error delivering message</source>
        <translation>Fehler bei der Zustellung</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Routing error</source>
        <translation>Weiterleitungsfehler</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+34"/>
        <source>Message expired</source>
        <translation>Nachricht abgelaufen</translation>
    </message>
    <message>
        <location line="-33"/>
        <source>Message queued for later delivery</source>
        <translation>Nachricht für spätere Zustellung eingereiht</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Out of credit</source>
        <translation>Kein Guthaben mehr</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Not confirmed</source>
        <translation>Nicht bestätigt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Local send failed</source>
        <translation>Senden fehlgeschlagen (lokal)</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Unknown error (%1)</source>
        <translation>Unbekannter Fehler (%1)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Authentication failed</source>
        <translation>Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unknown username or password</source>
        <translation>Unbekannter Benutzername oder Passwort</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Session ID expired</source>
        <translation>Sitzungskennung abgelaufen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Account frozen</source>
        <translation>Konto gesperrt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Missing session ID</source>
        <translation>Sitzungskennung fehlt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Invalid or missing parameters</source>
        <translation>Ungültige oder fehlende Parameter</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Invalid UDH (User Data Header)</source>
        <translation>Ungültiger UDH (User Data Header)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unknown apimsgid (API Message ID)</source>
        <translation>Unbekannte apimsgid (API-Nachrichtenkennung)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unknown climsgid (Client Message ID)</source>
        <translation>Unbekannte climsgid (Client-Nachrichtenkennung)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Invalid destination address</source>
        <translation>Ungültige Zieladresse</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Invalid source address</source>
        <translation>Ungültige Absenderadresse</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Empty message</source>
        <translation>Leere Nachricht</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Invalid or missing api_id</source>
        <translation>Ungültige oder fehlende api_id</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Missing message ID</source>
        <translation>Nachrichtenkennung fehlt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Error with email message</source>
        <translation>Fehler in der E-Mail-Nachricht</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Invalid protocol</source>
        <translation>Ungültiges Protokoll</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Invalid msg_type</source>
        <translation>Ungültiger msg_type</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Max message parts exceeded</source>
        <translation>Höchstzahl der Nachrichtenteile überschritten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cannot route message</source>
        <translation>Nachricht kann nicht weitergeleitet werden</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Invalid unicode data</source>
        <translation>Ungültige Unicode-Daten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Invalid batch ID</source>
        <translation>Ungültige Stapelkennung</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No batch template</source>
        <translation>Keine Stapelvorlage</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No credit left</source>
        <translation>Kein Guthaben übrig</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Max allowed credit</source>
        <translation>Höchstes erlaubtes Guthaben</translation>
    </message>
    <message>
        <location filename="../client/status/TfrmSentMessages.cpp" line="+156"/>
        <location line="+3"/>
        <source>Sent Messages</source>
        <translation>Gesendete Nachrichten</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>&amp;Message</source>
        <translation>&amp;Nachricht</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Status</source>
        <translation>&amp;Status</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+121"/>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <location line="-109"/>
        <source>Sender</source>
        <translation>Absender</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>To (Name)</source>
        <translation>An (Name)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>To (Number)</source>
        <translation>An (Nummer)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sent</source>
        <translation>Gesendet</translation>
    </message>
    <message>
        <location line="+108"/>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>TfrmSpeedSendSettings</name>
    <message>
        <location filename="../client/send/TfrmSpeedSendSettings.cpp" line="+57"/>
        <source>Speed Send Settings</source>
        <translation>Schnellversand einstellen</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+25"/>
        <source>Speed Send</source>
        <translation>Schnellversand</translation>
    </message>
    <message>
        <location line="-22"/>
        <location line="+23"/>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="-18"/>
        <location line="+19"/>
        <source>Number</source>
        <translation>Nummer</translation>
    </message>
    <message>
        <location line="-11"/>
        <location line="+12"/>
        <source>Country</source>
        <translation>Land</translation>
    </message>
    <message>
        <location line="-8"/>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>corvane::send</name>
    <message>
        <location filename="../client/send/SendDialogs.cpp" line="+45"/>
        <source>No address of a credit purchase page is set for this installation.</source>
        <translation>Für diese Installation ist keine Adresse einer Seite zum Kauf von Guthaben eingestellt.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No address of a help page is set for this installation.</source>
        <translation>Für diese Installation ist keine Adresse einer Hilfeseite eingestellt.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The page %1 could not be opened.</source>
        <translation>Die Seite %1 konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The help topics installed with the program are shown instead.</source>
        <translation>Stattdessen wird die mit dem Programm installierte Hilfe gezeigt.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The help topics installed with the program could not be opened either.</source>
        <translation>Auch die mit dem Programm installierte Hilfe konnte nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>corvane::shell</name>
    <message>
        <location filename="../client/shell/MainWindowAccess.cpp" line="+29"/>
        <source>Country code</source>
        <translation>Ländervorwahl</translation>
    </message>
</context>
<context>
    <name>corvane::shell::TfrmLogin</name>
    <message>
        <location filename="../client/shell/TfrmLogin.cpp" line="+94"/>
        <source>Login</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Login to Corvane SMS</source>
        <translation>Bei Corvane SMS anmelden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Auto Login next time</source>
        <translation>Nächstes Mal automatisch anmelden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Login failed</source>
        <translation>Anmeldung fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>corvane::shell::TfrmRegister</name>
    <message>
        <location filename="../client/shell/TfrmRegister.cpp" line="+146"/>
        <source>Register for Corvane SMS</source>
        <translation>Bei Corvane SMS registrieren</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Already an Corvane SMS user? Click here -&gt;</source>
        <translation>Schon Nutzer von Corvane SMS? Hier klicken -&gt;</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Login</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Otherwise, please enter the information requested below</source>
        <translation>Sonst geben Sie bitte die folgenden Angaben ein</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Your Name</source>
        <translation>Ihr Name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Forename</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Surname</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Security Details</source>
        <translation>Sicherheitsangaben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Communication Details</source>
        <translation>Kontaktangaben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>E-mail Address</source>
        <translation>E-Mail-Adresse</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cell Phone Number</source>
        <translation>Handynummer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Register</source>
        <translation>Registrieren</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Please provide all requested information.</source>
        <translation>Bitte machen Sie alle verlangten Angaben.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Registration failed. Please re-try using a <byte value="xd"/>
different username.</source>
        <translation>Die Registrierung ist fehlgeschlagen. Bitte versuchen Sie es erneut mit einem <byte value="xd"/>
anderen Benutzernamen.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Thank-you for registering your copy of <byte value="xd"/>
Corvane SMS. </source>
        <translation>Danke für die Registrierung Ihres Exemplars von <byte value="xd"/>
Corvane SMS. </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Server Message</source>
        <translation>Servermeldung</translation>
    </message>
</context>
</TS>
