<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>Errore di connessione di rete. Controlla la connessione e riprova.</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>Download non riuscito. Riprova.</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>Vedi scherm. pr.</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Esci</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Riprova</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Avviso</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Ripara più tardi</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salva</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>Verifica della versione del gioco...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>I file del gioco sembrano danneggiati. Scarica di nuovo il gioco oppure individua manualmente la cartella del gioco.</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>Stai usando la versione più recente.</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>È disponibile una nuova versione. Vuoi scaricarla ora?</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>Controlla aggiornamenti del gioco</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>Scarica ora</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>Verifica delle risorse in corso, attendi.</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>Verifica completata. Tutte le risorse sono integre.</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>Riparazione delle risorse del gioco...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>Riparazione completata. Puoi continuare il gioco.</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>Riparazione non riuscita. Rilevato un errore sconosciuto. Riprova più tardi o contatta l'assistenza clienti.</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>Fai clic su [Avvia gioco] per completare l'aggiornamento prima di usare questa funzione.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Ripara</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>Verificare e riparare i file del gioco? Le risorse danneggiate o mancanti verranno scaricate di nuovo.</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>Controlla ora</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>Seleziona cartella</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>Seleziona un'altra cartella</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>Puoi individuare le risorse del gioco installate selezionando la cartella indicata.</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>Questa è la cartella del launcher. Seleziona un'altra cartella per installare il gioco.</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>Il percorso contiene caratteri speciali o non inglesi. Per un funzionamento ottimale, rinomina le cartelle del percorso con caratteri inglesi e riprova.</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>File di gioco non trovati. Nessuna risorsa di gioco esistente individuata.</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>Individua gioco</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>Ricerca in corso...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>File di gioco individuati. Ora puoi continuare.</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>Verifica delle risorse non riuscita. Prova a scaricare di nuovo.</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>Aggiornamento completato, riavvio del client.</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>Aggiornamento in corso, attendi.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Aggiornamento software</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>Risorse danneggiate. Scaricale di nuovo.</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>Estrazione non riuscita. Riprova.</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>Spazio di archiviazione insufficiente</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>Download non riuscito: spazio di archiviazione insufficiente</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Spazio insufficiente, modifica il percorso di installazione nelle impostazioni.</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>Scrittura dei file di gioco non riuscita. Controlla il disco e riprova.</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>Rilevato un file di risorse danneggiato. Scaricalo di nuovo.</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>Il gioco resta accessibile durante il pre-download</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>Spazio necessario</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>Spazio disponibile</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>Conferma download: pacchetto di pre-download</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>I progressi del pre-download verranno salvati.</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>Vuoi ridurre a icona nell'area di notifica? Puoi modificarlo in [Impostazioni &gt; Preferenze].</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>Non ricordarmelo più</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>Riduci nell'area di notifica</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>Chiudi il launcher</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>Seleziona il percorso di installazione.</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>Esci dal gioco</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>Elimina risorse di gioco</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>Apri percorso di installazione</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>Scopri di più &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>Verifica risorse</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>Download in pausa, fai clic per riprendere.</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Download in corso...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>Velocità di download</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>Avanzamento</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>Già installato?</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>Pre-download disponibile</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>Download completato</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>Il pre-download della nuova versione è disponibile. Fai clic per scaricare.</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>Estrazione delle risorse...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>Scarica ora</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Riprendi</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>Aggiorna gioco</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>Avvia gioco</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>Il gioco è in esecuzione.</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>Al momento non hai accesso al test.</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>Accesso effettuato</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>Vuoi davvero uscire dall'account?</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Esci</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Accedi</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>Inserisci il nome dell'account</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>Inserisci la password</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>Formato della password non valido</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>Caricamento non riuscito: [%1]. Riprova.</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>Caricamento completato! Il tuo ID log: [%1]. Copialo e contatta l'assistenza clienti.</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>Limite giornaliero di caricamenti raggiunto</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>Caricare i log del launcher e del gioco per aiutare l'assistenza clienti ad analizzare il problema?</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>Carica ora</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>Caricamento in corso, attendi</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>Copia ID log</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>Copiato</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>Nuova versione disponibile</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Versione attuale</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>Aggiorna ora</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferenze</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>Impostazioni di download</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>Percorso di installazione del gioco</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>Impostazioni di avvio</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>Parametri di avvio</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>Avvia all'avvio del sistema</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>Alla chiusura della finestra</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>Lingua di visualizzazione</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>Consigliato</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>La nuova lingua sarà applicata dopo il riavvio del launcher. Riavviare ora?</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>Riavvia ora</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>Chi siamo</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Controlla aggiornamenti</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>Versione attuale</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>Carica log</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>Chiudi prima il gioco e riprova.</translation>
    </message>
</context>
</TS>
