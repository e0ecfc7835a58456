<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ConversionThread</name>
    <message>
        <source>the file has no name</source>
        <translation>die Datei hat keinen Namen</translation>
    </message>
    <message>
        <source>the encoder tool could not be started: %1</source>
        <translation>das Kodierwerkzeug konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>%1 exists already</source>
        <translation>%1 existiert bereits</translation>
    </message>
    <message>
        <source>the encoder tool gave no result</source>
        <translation>das Kodierwerkzeug lieferte kein Ergebnis</translation>
    </message>
    <message>
        <source>%1 was written earlier in this batch; it is not replaced</source>
        <translation>%1 wurde bereits in diesem Durchgang geschrieben und wird nicht ersetzt</translation>
    </message>
    <message>
        <source>the output would replace the input itself</source>
        <translation>die Ausgabe würde die Eingabedatei selbst ersetzen</translation>
    </message>
    <message>
        <source>the output would replace another file of this batch</source>
        <translation>die Ausgabe würde eine andere Datei dieses Durchgangs ersetzen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>&amp;Add Input File...</source>
        <translation>Eingabedatei &amp;hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;Remove Selected</source>
        <translation>Auswahl &amp;entfernen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>H&amp;ilfe</translation>
    </message>
    <message>
        <source>&amp;Output Folder:</source>
        <translation>&amp;Ausgabeordner:</translation>
    </message>
    <message>
        <source>/Output_Dir/</source>
        <translation>/Output_Dir/</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Durchsuchen...</translation>
    </message>
    <message>
        <source>Smallest Size</source>
        <translation>Kleinste Datei</translation>
    </message>
    <message>
        <source>Highest Quality</source>
        <translation>Höchste Qualität</translation>
    </message>
    <message>
        <source>&amp;Shutdown Computer After Finishing Conversion</source>
        <translation>Computer nach der Konvertierung a&amp;usschalten</translation>
    </message>
    <message>
        <source>&amp;Convert File(s)</source>
        <translation>Datei(en) &amp;konvertieren</translation>
    </message>
    <message>
        <source>The folowing files already exist in the list and will not be added:</source>
        <translation>Die folgenden Dateien sind bereits in der Liste und werden nicht hinzugefügt:</translation>
    </message>
    <message>
        <source>Duplicate Files</source>
        <translation>Doppelte Dateien</translation>
    </message>
    <message>
        <source>These were not added from the dropped folders:</source>
        <translation>Diese wurden aus den abgelegten Ordnern nicht hinzugefügt:</translation>
    </message>
    <message>
        <source>Not Added</source>
        <translation>Nicht hinzugefügt</translation>
    </message>
    <message>
        <source>File Exists</source>
        <translation>Datei existiert</translation>
    </message>
    <message>
        <source>File: %1 exists in the output directory!
Would you like to overwrite it?</source>
        <translation>Datei: %1 existiert im Ausgabeordner!
Möchten Sie sie überschreiben?</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>Überschreiben</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>&amp;Do the same for the other files that exist</source>
        <translation>&amp;Für die anderen vorhandenen Dateien ebenso verfahren</translation>
    </message>
    <message>
        <source>A conversion is running. Stop it and quit?</source>
        <translation>Eine Konvertierung läuft. Anhalten und beenden?</translation>
    </message>
    <message>
        <source>Stop and Quit</source>
        <translation>Anhalten und beenden</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Stop Converting</source>
        <translation>Konvertierung anhalten</translation>
    </message>
    <message>
        <source>Stop the conversion? The files converted so far are kept.</source>
        <translation>Die Konvertierung anhalten? Die bisher konvertierten Dateien bleiben erhalten.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>The computer will power off in 1 second.</source>
        <translation>Der Computer wird in 1 Sekunde ausgeschaltet.</translation>
    </message>
    <message>
        <source>The computer will power off in %1 seconds.</source>
        <translation>Der Computer wird in %1 Sekunden ausgeschaltet.</translation>
    </message>
    <message>
        <source>Power off in %1 s</source>
        <translation>Ausschalten in %1 s</translation>
    </message>
    <message>
        <source>&amp;Power Off Now</source>
        <translation>Jetzt &amp;ausschalten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Conversion Completed!</source>
        <translation>Konvertierung abgeschlossen!</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Ausgabeordner öffnen</translation>
    </message>
    <message>
        <source>New Conversion</source>
        <translation>Neue Konvertierung</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>%1 (a folder that cannot be read)</source>
        <translation>%1 (ein Ordner, der nicht gelesen werden kann)</translation>
    </message>
    <message>
        <source>%1 (not a regular file)</source>
        <translation>%1 (keine gewöhnliche Datei)</translation>
    </message>
    <message>
        <source>Adding Files</source>
        <translation>Dateien werden hinzugefügt</translation>
    </message>
    <message>
        <source>%1 of %2 files added
Reading %3</source>
        <translation>%1 von %2 Dateien hinzugefügt
%3 wird gelesen</translation>
    </message>
    <message>
        <source>Couldn&apos;t estimate duration</source>
        <translation>Dauer nicht ermittelbar</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
    <message>
        <source>Quality %1: video quantiser %2, sound %3 kb/s</source>
        <translation>Qualität %1: Video-Quantisierer %2, Ton %3 kb/s</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Datei %1 von %2</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>less than a minute left</source>
        <translation>noch weniger als eine Minute</translation>
    </message>
    <message>
        <source>about %1 min left</source>
        <translation>noch etwa %1 min</translation>
    </message>
    <message>
        <source>about %1 h %2 min left</source>
        <translation>noch etwa %1 h %2 min</translation>
    </message>
    <message>
        <source>%1 converted</source>
        <translation>%1 konvertiert</translation>
    </message>
    <message>
        <source>, %1 failed</source>
        <translation>, %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>, 1 left as it was (it exists)</source>
        <translation>, 1 unverändert gelassen (sie existiert)</translation>
    </message>
    <message>
        <source>, %1 left as they were (they exist)</source>
        <translation>, %1 unverändert gelassen (sie existieren)</translation>
    </message>
    <message>
        <source>The file could not be converted.</source>
        <translation>Die Datei konnte nicht konvertiert werden.</translation>
    </message>
    <message>
        <source>None of the %1 files could be converted.</source>
        <translation>Keine der %1 Dateien konnte konvertiert werden.</translation>
    </message>
    <message>
        <source>Done: %1</source>
        <translation>Fertig: %1</translation>
    </message>
    <message>
        <source>Total size: %1 before, %2 after.</source>
        <translation>Gesamtgröße: %1 vorher, %2 nachher.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>
The following files failed to be converted:
</source>
        <translation>
Die folgenden Dateien konnten nicht konvertiert werden:
</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>Quorvel</source>
        <translation>Quorvel</translation>
    </message>
    <message>
        <source>Add videos with Add Input File..., or drop files and folders here</source>
        <translation>Fügen Sie Videos mit „Eingabedatei hinzufügen...“ hinzu oder legen Sie Dateien und Ordner hier ab</translation>
    </message>
    <message>
        <source>Files to convert</source>
        <translation>Zu konvertierende Dateien</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>From smallest size (0) to highest quality (99)</source>
        <translation>Von kleinster Datei (0) bis höchster Qualität (99)</translation>
    </message>
    <message>
        <source>Conversion progress</source>
        <translation>Fortschritt der Konvertierung</translation>
    </message>
    <message>
        <source>Add File(s)</source>
        <translation>Datei(en) hinzufügen</translation>
    </message>
    <message>
        <source>Converting videos</source>
        <translation>Videos werden konvertiert</translation>
    </message>
    <message>
        <source>Conversion completed</source>
        <translation>Konvertierung abgeschlossen</translation>
    </message>
    <message>
        <source>the power-off was cancelled</source>
        <translation>das Ausschalten wurde abgebrochen</translation>
    </message>
    <message>
        <source>it was asked to, but was still on %1 s later</source>
        <translation>es wurde angefordert, aber der Computer lief %1 s später noch</translation>
    </message>
    <message>
        <source>Completed converting the selected files!</source>
        <translation>Die Konvertierung der ausgewählten Dateien ist abgeschlossen!</translation>
    </message>
    <message>
        <source>The computer was not powered off: %1.</source>
        <translation>Der Computer wurde nicht ausgeschaltet: %1.</translation>
    </message>
    <message>
        <source>Output folder: %1</source>
        <translation>Ausgabeordner: %1</translation>
    </message>
    <message>
        <source>converted</source>
        <translation>konvertiert</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>converting</source>
        <translation>wird konvertiert</translation>
    </message>
    <message>
        <source>finished, waiting for the files above</source>
        <translation>fertig, wartet auf die Dateien darüber</translation>
    </message>
</context>
<context>
    <name>Reasons</name>
    <message>
        <source>%1; the conversion was ended</source>
        <translation>%1; die Konvertierung wurde beendet</translation>
    </message>
    <message>
        <source>the conversion was ended from outside, or the computer ran out of memory</source>
        <translation>die Konvertierung wurde von außen beendet, oder dem Computer ging der Speicher aus</translation>
    </message>
    <message>
        <source>the output folder was deleted during the conversion</source>
        <translation>der Ausgabeordner wurde während der Konvertierung gelöscht</translation>
    </message>
    <message>
        <source>name too long: the output name has more than %1 bytes</source>
        <translation>Name zu lang: der Ausgabename hat mehr als %1 Bytes</translation>
    </message>
    <message>
        <source>the output folder %1 does not exist</source>
        <translation>der Ausgabeordner %1 existiert nicht</translation>
    </message>
    <message>
        <source>%1: the file gave nothing to read (its disk or network share may not answer)</source>
        <translation>%1: die Datei lieferte nichts zum Lesen (ihr Datenträger oder Netzlaufwerk antwortet vielleicht nicht)</translation>
    </message>
    <message>
        <source>cannot put the result in place as %1: %2</source>
        <translation>das Ergebnis kann nicht als %1 abgelegt werden: %2</translation>
    </message>
    <message>
        <source>the output folder cannot be written: %1</source>
        <translation>in den Ausgabeordner kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>no progress for %1 s</source>
        <translation>kein Fortschritt seit %1 s</translation>
    </message>
    <message>
        <source>the file is gone: it was moved or deleted</source>
        <translation>die Datei ist weg: sie wurde verschoben oder gelöscht</translation>
    </message>
    <message>
        <source>a control character</source>
        <translation>ein Steuerzeichen</translation>
    </message>
    <message>
        <source>the drive cannot hold the name %1: USB drives and memory cards (FAT, exFAT, NTFS) take no %2 in a name; rename the input and convert it again</source>
        <translation>das Laufwerk kann den Namen %1 nicht aufnehmen: USB-Laufwerke und Speicherkarten (FAT, exFAT, NTFS) nehmen kein %2 in einem Namen; benennen Sie die Eingabedatei um und konvertieren Sie sie erneut</translation>
    </message>
    <message>
        <source>not a video file: it is a device or another special file</source>
        <translation>keine Videodatei: ein Gerät oder eine andere besondere Datei</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>die Datei ist leer</translation>
    </message>
    <message>
        <source>the file cannot be read: you have no permission to read it</source>
        <translation>die Datei kann nicht gelesen werden: Sie haben keine Berechtigung, sie zu lesen</translation>
    </message>
    <message>
        <source>the file holds neither picture nor sound</source>
        <translation>die Datei enthält weder Bild noch Ton</translation>
    </message>
    <message>
        <source>not a video file, or damaged</source>
        <translation>keine Videodatei oder beschädigt</translation>
    </message>
    <message>
        <source>the file could not be converted: it may be damaged</source>
        <translation>die Datei konnte nicht konvertiert werden: sie ist vielleicht beschädigt</translation>
    </message>
    <message>
        <source>FFmpeg ended with an error</source>
        <translation>FFmpeg endete mit einem Fehler</translation>
    </message>
    <message>
        <source>the file ends after %1 s of %2 s: it was cut short</source>
        <translation>die Datei endet nach %1 s von %2 s: sie wurde abgeschnitten</translation>
    </message>
    <message>
        <source>the output folder is full</source>
        <translation>der Ausgabeordner ist voll</translation>
    </message>
    <message>
        <source>your disk quota for the output folder is used up</source>
        <translation>Ihr Speicherkontingent für den Ausgabeordner ist aufgebraucht</translation>
    </message>
    <message>
        <source>the output folder is on a read-only disk</source>
        <translation>der Ausgabeordner liegt auf einem schreibgeschützten Datenträger</translation>
    </message>
    <message>
        <source>the output could not be written</source>
        <translation>die Ausgabe konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>%1 changed after you were asked about it; it is kept</source>
        <translation>%1 wurde nach Ihrer Antwort verändert und bleibt erhalten</translation>
    </message>
    <message>
        <source>%1 belongs to another user; it is not replaced</source>
        <translation>%1 gehört einem anderen Benutzer und wird nicht ersetzt</translation>
    </message>
    <message>
        <source>%1 exists already; it is not replaced</source>
        <translation>%1 existiert bereits und wird nicht ersetzt</translation>
    </message>
</context>
<context>
    <name>ToolRunner</name>
    <message>
        <source>the encoder tool crashed</source>
        <translation>das Kodierwerkzeug ist abgestürzt</translation>
    </message>
    <message>
        <source>the encoder tool ended with status %1</source>
        <translation>das Kodierwerkzeug endete mit Status %1</translation>
    </message>
    <message>
        <source>the encoder tool could not be started: %1</source>
        <translation>das Kodierwerkzeug konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>the encoder tool did not end in time</source>
        <translation>das Kodierwerkzeug endete nicht rechtzeitig</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>the login manager (logind) is not available</source>
        <translation>die Sitzungsverwaltung (logind) ist nicht verfügbar</translation>
    </message>
    <message>
        <source>powering off is not allowed here (%1)</source>
        <translation>Ausschalten ist hier nicht erlaubt (%1)</translation>
    </message>
</context>
</TS>
