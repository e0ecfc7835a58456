<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>ConversionThread</name>
    <message>
        <source>the file has no name</source>
        <translation>el archivo no tiene nombre</translation>
    </message>
    <message>
        <source>the encoder tool could not be started: %1</source>
        <translation>no se pudo iniciar la herramienta de codificación: %1</translation>
    </message>
    <message>
        <source>%1 exists already</source>
        <translation>%1 ya existe</translation>
    </message>
    <message>
        <source>the encoder tool gave no result</source>
        <translation>la herramienta de codificación no dio ningún resultado</translation>
    </message>
    <message>
        <source>%1 was written earlier in this batch; it is not replaced</source>
        <translation>%1 ya se escribió en este lote; no se reemplaza</translation>
    </message>
    <message>
        <source>the output would replace the input itself</source>
        <translation>la salida reemplazaría el propio archivo de entrada</translation>
    </message>
    <message>
        <source>the output would replace another file of this batch</source>
        <translation>la salida reemplazaría otro archivo de este lote</translation>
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
        <translation>Nombre de archivo</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duración</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>&amp;Add Input File...</source>
        <translation>&amp;Añadir archivos...</translation>
    </message>
    <message>
        <source>&amp;Remove Selected</source>
        <translation>&amp;Quitar seleccionados</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ay&amp;uda</translation>
    </message>
    <message>
        <source>&amp;Output Folder:</source>
        <translation>Carpeta de &amp;salida:</translation>
    </message>
    <message>
        <source>/Output_Dir/</source>
        <translation>/Output_Dir/</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Examinar...</translation>
    </message>
    <message>
        <source>Smallest Size</source>
        <translation>Tamaño mínimo</translation>
    </message>
    <message>
        <source>Highest Quality</source>
        <translation>Calidad máxima</translation>
    </message>
    <message>
        <source>&amp;Shutdown Computer After Finishing Conversion</source>
        <translation>Apa&amp;gar el equipo al terminar la conversión</translation>
    </message>
    <message>
        <source>&amp;Convert File(s)</source>
        <translation>&amp;Convertir archivo(s)</translation>
    </message>
    <message>
        <source>The folowing files already exist in the list and will not be added:</source>
        <translation>Los siguientes archivos ya están en la lista y no se añadirán:</translation>
    </message>
    <message>
        <source>Duplicate Files</source>
        <translation>Archivos duplicados</translation>
    </message>
    <message>
        <source>These were not added from the dropped folders:</source>
        <translation>No se añadieron desde las carpetas soltadas:</translation>
    </message>
    <message>
        <source>Not Added</source>
        <translation>No añadidos</translation>
    </message>
    <message>
        <source>File Exists</source>
        <translation>El archivo existe</translation>
    </message>
    <message>
        <source>File: %1 exists in the output directory!
Would you like to overwrite it?</source>
        <translation>Archivo: ¡%1 ya existe en la carpeta de salida!
¿Desea sobrescribirlo?</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>Sobrescribir</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Omitir</translation>
    </message>
    <message>
        <source>&amp;Do the same for the other files that exist</source>
        <translation>&amp;Hacer lo mismo con los demás archivos existentes</translation>
    </message>
    <message>
        <source>A conversion is running. Stop it and quit?</source>
        <translation>Hay una conversión en curso. ¿Detenerla y salir?</translation>
    </message>
    <message>
        <source>Stop and Quit</source>
        <translation>Detener y salir</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
    <message>
        <source>Stop Converting</source>
        <translation>Detener la conversión</translation>
    </message>
    <message>
        <source>Stop the conversion? The files converted so far are kept.</source>
        <translation>¿Detener la conversión? Los archivos ya convertidos se conservan.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>The computer will power off in 1 second.</source>
        <translation>El equipo se apagará en 1 segundo.</translation>
    </message>
    <message>
        <source>The computer will power off in %1 seconds.</source>
        <translation>El equipo se apagará en %1 segundos.</translation>
    </message>
    <message>
        <source>Power off in %1 s</source>
        <translation>Apagado en %1 s</translation>
    </message>
    <message>
        <source>&amp;Power Off Now</source>
        <translation>Apa&amp;gar ahora</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Conversion Completed!</source>
        <translation>¡Conversión terminada!</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Abrir la carpeta de salida</translation>
    </message>
    <message>
        <source>New Conversion</source>
        <translation>Nueva conversión</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>%1 (a folder that cannot be read)</source>
        <translation>%1 (una carpeta que no se puede leer)</translation>
    </message>
    <message>
        <source>%1 (not a regular file)</source>
        <translation>%1 (no es un archivo normal)</translation>
    </message>
    <message>
        <source>Adding Files</source>
        <translation>Añadiendo archivos</translation>
    </message>
    <message>
        <source>%1 of %2 files added
Reading %3</source>
        <translation>%1 de %2 archivos añadidos
Leyendo %3</translation>
    </message>
    <message>
        <source>Couldn&apos;t estimate duration</source>
        <translation>No se pudo calcular la duración</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
    <message>
        <source>Quality %1: video quantiser %2, sound %3 kb/s</source>
        <translation>Calidad %1: cuantificador de vídeo %2, sonido %3 kb/s</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Archivo %1 de %2</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>less than a minute left</source>
        <translation>queda menos de un minuto</translation>
    </message>
    <message>
        <source>about %1 min left</source>
        <translation>quedan unos %1 min</translation>
    </message>
    <message>
        <source>about %1 h %2 min left</source>
        <translation>quedan unas %1 h %2 min</translation>
    </message>
    <message>
        <source>%1 converted</source>
        <translation>%1 convertidos</translation>
    </message>
    <message>
        <source>, %1 failed</source>
        <translation>, %1 fallidos</translation>
    </message>
    <message>
        <source>, 1 left as it was (it exists)</source>
        <translation>, 1 se dejó como estaba (ya existe)</translation>
    </message>
    <message>
        <source>, %1 left as they were (they exist)</source>
        <translation>, %1 se dejaron como estaban (ya existen)</translation>
    </message>
    <message>
        <source>The file could not be converted.</source>
        <translation>No se pudo convertir el archivo.</translation>
    </message>
    <message>
        <source>None of the %1 files could be converted.</source>
        <translation>No se pudo convertir ninguno de los %1 archivos.</translation>
    </message>
    <message>
        <source>Done: %1</source>
        <translation>Terminado: %1</translation>
    </message>
    <message>
        <source>Total size: %1 before, %2 after.</source>
        <translation>Tamaño total: %1 antes, %2 después.</translation>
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
Los siguientes archivos no se pudieron convertir:
</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>y %1 más</translation>
    </message>
    <message>
        <source>Quorvel</source>
        <translation>Quorvel</translation>
    </message>
    <message>
        <source>Add videos with Add Input File..., or drop files and folders here</source>
        <translation>Añada vídeos con «Añadir archivos...» o suelte aquí archivos y carpetas</translation>
    </message>
    <message>
        <source>Files to convert</source>
        <translation>Archivos para convertir</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Carpeta de salida</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Calidad</translation>
    </message>
    <message>
        <source>From smallest size (0) to highest quality (99)</source>
        <translation>Del tamaño mínimo (0) a la calidad máxima (99)</translation>
    </message>
    <message>
        <source>Conversion progress</source>
        <translation>Progreso de la conversión</translation>
    </message>
    <message>
        <source>Add File(s)</source>
        <translation>Añadir archivos</translation>
    </message>
    <message>
        <source>Converting videos</source>
        <translation>Convirtiendo vídeos</translation>
    </message>
    <message>
        <source>Conversion completed</source>
        <translation>Conversión terminada</translation>
    </message>
    <message>
        <source>the power-off was cancelled</source>
        <translation>se canceló el apagado</translation>
    </message>
    <message>
        <source>it was asked to, but was still on %1 s later</source>
        <translation>se solicitó, pero el equipo seguía encendido %1 s después</translation>
    </message>
    <message>
        <source>Completed converting the selected files!</source>
        <translation>¡Se terminó de convertir los archivos seleccionados!</translation>
    </message>
    <message>
        <source>The computer was not powered off: %1.</source>
        <translation>El equipo no se apagó: %1.</translation>
    </message>
    <message>
        <source>Output folder: %1</source>
        <translation>Carpeta de salida: %1</translation>
    </message>
    <message>
        <source>converted</source>
        <translation>convertido</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fallido</translation>
    </message>
    <message>
        <source>converting</source>
        <translation>convirtiendo</translation>
    </message>
    <message>
        <source>finished, waiting for the files above</source>
        <translation>terminado, esperando a los archivos de arriba</translation>
    </message>
</context>
<context>
    <name>Reasons</name>
    <message>
        <source>%1; the conversion was ended</source>
        <translation>%1; se detuvo la conversión</translation>
    </message>
    <message>
        <source>the conversion was ended from outside, or the computer ran out of memory</source>
        <translation>la conversión se detuvo desde fuera, o el equipo se quedó sin memoria</translation>
    </message>
    <message>
        <source>the output folder was deleted during the conversion</source>
        <translation>la carpeta de salida se borró durante la conversión</translation>
    </message>
    <message>
        <source>name too long: the output name has more than %1 bytes</source>
        <translation>nombre demasiado largo: el nombre de salida tiene más de %1 bytes</translation>
    </message>
    <message>
        <source>the output folder %1 does not exist</source>
        <translation>la carpeta de salida %1 no existe</translation>
    </message>
    <message>
        <source>%1: the file gave nothing to read (its disk or network share may not answer)</source>
        <translation>%1: el archivo no dio nada que leer (puede que su disco o recurso de red no responda)</translation>
    </message>
    <message>
        <source>cannot put the result in place as %1: %2</source>
        <translation>no se puede colocar el resultado como %1: %2</translation>
    </message>
    <message>
        <source>the output folder cannot be written: %1</source>
        <translation>no se puede escribir en la carpeta de salida: %1</translation>
    </message>
    <message>
        <source>no progress for %1 s</source>
        <translation>sin progreso durante %1 s</translation>
    </message>
    <message>
        <source>the file is gone: it was moved or deleted</source>
        <translation>el archivo ya no está: se movió o se borró</translation>
    </message>
    <message>
        <source>a control character</source>
        <translation>un carácter de control</translation>
    </message>
    <message>
        <source>the drive cannot hold the name %1: USB drives and memory cards (FAT, exFAT, NTFS) take no %2 in a name; rename the input and convert it again</source>
        <translation>la unidad no admite el nombre %1: las unidades USB y tarjetas de memoria (FAT, exFAT, NTFS) no admiten %2 en un nombre; cambie el nombre del archivo de entrada y conviértalo de nuevo</translation>
    </message>
    <message>
        <source>not a video file: it is a device or another special file</source>
        <translation>no es un archivo de vídeo: es un dispositivo u otro archivo especial</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>el archivo está vacío</translation>
    </message>
    <message>
        <source>the file cannot be read: you have no permission to read it</source>
        <translation>no se puede leer el archivo: no tiene permiso para leerlo</translation>
    </message>
    <message>
        <source>the file holds neither picture nor sound</source>
        <translation>el archivo no contiene ni imagen ni sonido</translation>
    </message>
    <message>
        <source>not a video file, or damaged</source>
        <translation>no es un archivo de vídeo, o está dañado</translation>
    </message>
    <message>
        <source>the file could not be converted: it may be damaged</source>
        <translation>no se pudo convertir el archivo: quizá esté dañado</translation>
    </message>
    <message>
        <source>FFmpeg ended with an error</source>
        <translation>FFmpeg terminó con un error</translation>
    </message>
    <message>
        <source>the file ends after %1 s of %2 s: it was cut short</source>
        <translation>el archivo termina a los %1 s de %2 s: está cortado</translation>
    </message>
    <message>
        <source>the output folder is full</source>
        <translation>la carpeta de salida está llena</translation>
    </message>
    <message>
        <source>your disk quota for the output folder is used up</source>
        <translation>su cuota de disco para la carpeta de salida está agotada</translation>
    </message>
    <message>
        <source>the output folder is on a read-only disk</source>
        <translation>la carpeta de salida está en un disco de solo lectura</translation>
    </message>
    <message>
        <source>the output could not be written</source>
        <translation>no se pudo escribir la salida</translation>
    </message>
    <message>
        <source>%1 changed after you were asked about it; it is kept</source>
        <translation>%1 cambió después de preguntarle; se conserva</translation>
    </message>
    <message>
        <source>%1 belongs to another user; it is not replaced</source>
        <translation>%1 pertenece a otro usuario; no se reemplaza</translation>
    </message>
    <message>
        <source>%1 exists already; it is not replaced</source>
        <translation>%1 ya existe; no se reemplaza</translation>
    </message>
</context>
<context>
    <name>ToolRunner</name>
    <message>
        <source>the encoder tool crashed</source>
        <translation>la herramienta de codificación falló</translation>
    </message>
    <message>
        <source>the encoder tool ended with status %1</source>
        <translation>la herramienta de codificación terminó con el estado %1</translation>
    </message>
    <message>
        <source>the encoder tool could not be started: %1</source>
        <translation>no se pudo iniciar la herramienta de codificación: %1</translation>
    </message>
    <message>
        <source>the encoder tool did not end in time</source>
        <translation>la herramienta de codificación no terminó a tiempo</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>the login manager (logind) is not available</source>
        <translation>el gestor de sesiones (logind) no está disponible</translation>
    </message>
    <message>
        <source>powering off is not allowed here (%1)</source>
        <translation>apagar no está permitido aquí (%1)</translation>
    </message>
</context>
</TS>
