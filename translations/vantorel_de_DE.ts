<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>PdfMainWindow</name>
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
</TS>
