<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>PdfMainWindow</name>
    <message>
        <source>Page %1 of %2</source>
        <comment>Print job progress</comment>
        <translation>Seite %1 von %2</translation>
    </message>
    <message>
        <source>1 label sent to %1</source>
        <comment>Print job handed over</comment>
        <translation>1 Etikett an %1 gesendet</translation>
    </message>
    <message>
        <source>%1 labels sent to %2</source>
        <comment>Print job handed over</comment>
        <translation>%1 Etiketten an %2 gesendet</translation>
    </message>
    <message>
        <source>Page %1 could not be drawn.</source>
        <comment>Print error</comment>
        <translation>Seite %1 konnte nicht gezeichnet werden.</translation>
    </message>
    <message>
        <source>Connecting to the printer…</source>
        <comment>Print support wait</comment>
        <translation>Verbindung zum Drucker…</translation>
    </message>
    <message>
        <source>Quirepane</source>
        <translation>Quirepane</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Öffnen...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Quirepane</source>
        <comment>Application Name</comment>
        <translation>Quirepane</translation>
    </message>
    <message>
        <source>Load File</source>
        <comment>Menu item to load a new PDF file.</comment>
        <translation>Datei laden</translation>
    </message>
    <message>
        <source>Save A File Copy</source>
        <comment>Menu item to save the current PDF file to a new file.</comment>
        <translation>Dateikopie speichern</translation>
    </message>
    <message>
        <source>Open Print Dialog</source>
        <comment>Menu item to open print dialog.</comment>
        <translation>Druckdialog öffnen</translation>
    </message>
    <message>
        <source>Preview and Print</source>
        <comment>Window title</comment>
        <translation>Vorschau und Druck</translation>
    </message>
    <message>
        <source>Exit</source>
        <comment>Menu item to close the program.</comment>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Open a pdf file</source>
        <comment>Loads a new PDF file.</comment>
        <translation>PDF-Datei öffnen</translation>
    </message>
    <message>
        <source>Document:[%1] Pages:[%2]</source>
        <comment>The document name and number of pages.</comment>
        <translation>Dokument:[%1] Seiten:[%2]</translation>
    </message>
    <message>
        <source>Save A File Copy</source>
        <comment>Save the current PDF file to a new file.</comment>
        <translation>Dateikopie speichern</translation>
    </message>
    <message>
        <source>ERROR</source>
        <comment>Title of error dialog window.</comment>
        <translation>FEHLER</translation>
    </message>
    <message>
        <source>Unable to save the document.</source>
        <comment>Error message text.</comment>
        <translation>Das Dokument kann nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>CONFIRM</source>
        <comment>Title of confirmation dialog window that asks for user input.</comment>
        <translation>BESTÄTIGEN</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <comment>Message box text asking if a file should be replaced.</comment>
        <translation>%1 existiert bereits.
Möchten Sie die Datei ersetzen?</translation>
    </message>
    <message>
        <source>Replace</source>
        <comment>Text on overwrite button.</comment>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source> Save To Another File </source>
        <comment>Text on button to save to another file.</comment>
        <translation> In andere Datei speichern </translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Text on button canceling the save.</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>WARNING</source>
        <comment>Title of confirmation dialog window that asks for user input.</comment>
        <translation>WARNUNG</translation>
    </message>
    <message>
        <source>Unable to overwrite the open file.
Would you like to save to another file?</source>
        <comment>Message box text for error to overwrite.</comment>
        <translation>Die geöffnete Datei kann nicht überschrieben werden.
Möchten Sie in eine andere Datei speichern?</translation>
    </message>
</context>
<context>
    <name>PdfGraphicsView</name>
    <message>
        <source>Copy</source>
        <comment>Text on context menu item</comment>
        <translation>Kopieren</translation>
    </message>
</context>
<context>
    <name>KVMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbruch</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
</context>
<context>
    <name>NavigationBar</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Fit page</source>
        <translation>Seite einpassen</translation>
    </message>
</context>
<context>
    <name>KVFileDialog</name>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>This folder cannot be read.</source>
        <translation>Dieser Ordner kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <comment>File size, then the date it was last changed.</comment>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 existiert bereits.
Möchten Sie die Datei ersetzen?</translation>
    </message>
</context>
<context>
    <name>MultiPagePrintWidget</name>
    <message>
        <source>Pages to print</source>
        <comment>Print range title</comment>
        <translation>Zu druckende Seiten</translation>
    </message>
    <message>
        <source>First page</source>
        <comment>Print range</comment>
        <translation>Erste Seite</translation>
    </message>
    <message>
        <source>Last page</source>
        <comment>Print range</comment>
        <translation>Letzte Seite</translation>
    </message>
    <message>
        <source>Fit to page</source>
        <comment>Print option</comment>
        <translation>An Seite anpassen</translation>
    </message>
    <message>
        <source>Form-fill print</source>
        <comment>Print option</comment>
        <translation>Formulardaten drucken</translation>
    </message>
    <message>
        <source>Rotate 180°</source>
        <comment>Print option</comment>
        <translation>Um 180° drehen</translation>
    </message>
    <message>
        <source>Print</source>
        <comment>Print button</comment>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Pages in the document: %1</source>
        <comment>Print range</comment>
        <translation>Seiten im Dokument: %1</translation>
    </message>
</context>
<context>
    <name>MultiPagePrintDialog</name>
    <message>
        <source>Close</source>
        <comment>Print dialog button</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Nothing to print</source>
        <comment>Print preview</comment>
        <translation>Nichts zu drucken</translation>
    </message>
</context>
<context>
    <name>KVPrintingErrors</name>
    <message>
        <source>No print error occurred.</source>
        <comment>Print error</comment>
        <translation>Es ist kein Druckfehler aufgetreten.</translation>
    </message>
    <message>
        <source>No printer is available. Connect a printer and try again.</source>
        <comment>Print error</comment>
        <translation>Kein Drucker verfügbar. Schließen Sie einen Drucker an und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The printer is offline. Check that it is switched on and ready.</source>
        <comment>Print error</comment>
        <translation>Der Drucker ist offline. Prüfen Sie, ob er eingeschaltet und bereit ist.</translation>
    </message>
    <message>
        <source>The printer&apos;s lid is open. Close the lid to print.</source>
        <comment>Print error</comment>
        <translation>Die Abdeckung des Druckers ist offen. Schließen Sie die Abdeckung, um zu drucken.</translation>
    </message>
    <message>
        <source>No printing palette is loaded. Load a ribbon to print.</source>
        <comment>Print error</comment>
        <translation>Keine Druckpalette geladen. Legen Sie ein Farbband ein, um zu drucken.</translation>
    </message>
    <message>
        <source>No label supply is loaded. Load labels to print.</source>
        <comment>Print error</comment>
        <translation>Kein Etikettenmaterial eingelegt. Legen Sie Etiketten ein, um zu drucken.</translation>
    </message>
    <message>
        <source>The printer refused the print job.</source>
        <comment>Print error</comment>
        <translation>Der Drucker hat den Druckauftrag abgelehnt.</translation>
    </message>
    <message>
        <source>The print job could not be sent to the printer.</source>
        <comment>Print error</comment>
        <translation>Der Druckauftrag konnte nicht an den Drucker gesendet werden.</translation>
    </message>
    <message>
        <source>The print service is not available. Try again in a moment.</source>
        <comment>Print error</comment>
        <translation>Der Druckdienst ist nicht erreichbar. Versuchen Sie es gleich noch einmal.</translation>
    </message>
    <message>
        <source>The print job could not be stored for printing.</source>
        <comment>Print error</comment>
        <translation>Der Druckauftrag konnte nicht zum Drucken gespeichert werden.</translation>
    </message>
    <message>
        <source>Printing was cancelled.</source>
        <comment>Print error</comment>
        <translation>Der Druck wurde abgebrochen.</translation>
    </message>
    <message>
        <source>An unknown print error occurred.</source>
        <comment>Print error</comment>
        <translation>Ein unbekannter Druckfehler ist aufgetreten.</translation>
    </message>
</context>
<context>
    <name>PrintMessageHelper</name>
    <message>
        <source>Print error</source>
        <comment>Message box title</comment>
        <translation>Druckfehler</translation>
    </message>
    <message>
        <source>Details: %1</source>
        <comment>Print error</comment>
        <translation>Details: %1</translation>
    </message>
</context>
</TS>
