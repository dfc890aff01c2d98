<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>Netzwerkverbindungsfehler. Bitte überprüfe deine Netzwerkverbindung und versuche es erneut.</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>Download fehlgeschlagen. Bitte versuche es erneut.</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>Hauptbildschirm</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Verlassen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später reparieren</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>Spielversion wird überprüft...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>Die Spieldateien scheinen beschädigt zu sein. Bitte lade das Spiel erneut herunter oder wähle das Spielverzeichnis manuell aus.</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>Du verwendest die neueste Version.</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>Eine neue Version ist verfügbar. Möchtest du sie jetzt herunterladen?</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>Nach Spielupdates suchen</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>Jetzt herunterladen</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>Ressourcen werden überprüft, bitte warten.</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>Überprüfung abgeschlossen. Alle Ressourcen sind intakt.</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>Spielressourcen werden repariert...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>Die Reparatur ist abgeschlossen. Du kannst weiterspielen.</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>Reparatur fehlgeschlagen. Ein unbekannter Fehler ist aufgetreten. Bitte versuche es später erneut oder wende dich an den Kundendienst.</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>Bitte klicke zuerst auf [Spiel starten], um das Update abzuschließen, bevor du diese Funktion nutzt.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Reparieren</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>Spieldateien überprüfen und reparieren? Beschädigte oder fehlende Ressourcen werden erneut heruntergeladen.</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>Jetzt prüfen</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>Verzeichnis wählen</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>Anderes Verzeichnis wählen</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>Wähle das entsprechende Verzeichnis aus, um bereits installierte Spielressourcen zu finden.</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>Dies ist das Verzeichnis des Launchers. Bitte wähle ein anderes Verzeichnis für die Spielinstallation.</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>Der Dateipfad enthält nicht-englische Zeichen oder Sonderzeichen. Bitte benenne die Ordner im Pfad in englische Zeichen um und versuche es erneut.</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>Keine Spieldateien gefunden. Es wurden keine vorhandenen Spielressourcen gefunden.</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>Spiel suchen</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>Wird gesucht...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>Spieldateien gefunden. Du kannst jetzt fortfahren.</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>Überprüfung der Ressourcen fehlgeschlagen. Bitte lade sie erneut herunter.</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>Update erfolgreich, der Client wird neu gestartet.</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>Wird aktualisiert, bitte warten.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Software-Update</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>Ressourcen beschädigt. Bitte erneut herunterladen.</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>Entpacken fehlgeschlagen. Bitte versuche es erneut.</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>Nicht genügend Speicherplatz</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>Download fehlgeschlagen: Nicht genügend Speicherplatz</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Nicht genügend Speicherplatz. Bitte ändere den Installationspfad in den Einstellungen.</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>Spieldateien konnten nicht geschrieben werden. Bitte überprüfe den Datenträger und versuche es erneut.</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>Beschädigte Ressourcendatei gefunden. Bitte erneut herunterladen.</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>Das Spiel bleibt während des Vorab-Downloads spielbar</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>Benötigter Speicherplatz</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>Verfügbarer Speicherplatz</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>Download bestätigen: Vorab-Download-Paket</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>Der Fortschritt des Vorab-Downloads wird gespeichert.</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>Möchtest du in die Taskleiste minimieren? Du kannst dies unter [Einstellungen &gt; Präferenzen] ändern.</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>Nicht mehr erinnern</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>In die Taskleiste minimieren</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>Launcher schließen</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>Bitte wähle den Installationspfad.</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>Spiel beenden</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>Spielressourcen löschen</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>Installationsort öffnen</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>Mehr anzeigen &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>Ressourcen werden geprüft</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>Download pausiert, zum Fortsetzen klicken.</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>Downloadgeschwindigkeit</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>Bereits installiert?</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>Vorab-Download verfügbar</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>Download abgeschlossen</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>Der Vorab-Download der neuen Version ist verfügbar. Zum Herunterladen klicken.</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>Ressourcen werden entpackt...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>Jetzt herunterladen</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausieren</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>Spiel aktualisieren</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>Spiel starten</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>Das Spiel läuft.</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>Du hast derzeit keinen Testzugang.</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>Anmeldung erfolgreich</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>Möchtest du dich wirklich abmelden?</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>Kontoname eingeben</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>Ungültiges Passwortformat</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>Hochladen fehlgeschlagen: [%1]. Bitte versuche es erneut.</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>Hochladen erfolgreich! Deine Log-ID: [%1]. Kopiere sie und wende dich an den Kundendienst.</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>Tägliches Upload-Limit erreicht</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>Launcher- und Spielprotokolle hochladen, damit der Kundendienst dein Problem untersuchen kann?</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>Jetzt hochladen</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>Wird hochgeladen, bitte warten</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>Log-ID kopieren</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>Kopiert</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>Neue Version verfügbar</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Aktuelle Version</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>Jetzt aktualisieren</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Präferenzen</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>Download-Einstellungen</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>Installationspfad des Spiels</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>Starteinstellungen</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>Startparameter</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>Beim Systemstart öffnen</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>Beim Schließen des Fensters</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>Anzeigesprache</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>Empfohlen</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>Die neue Sprache wird nach einem Neustart des Launchers wirksam. Jetzt neu starten?</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>Jetzt neu starten</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>Über uns</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>Aktuelle Version</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>Protokolle hochladen</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>Bitte beende zuerst das Spiel und versuche es erneut.</translation>
    </message>
</context>
</TS>
