<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ConversionThread</name>
    <message>
        <source>the file has no name</source>
        <translation>le fichier n&apos;a pas de nom</translation>
    </message>
    <message>
        <source>the encoder tool could not be started: %1</source>
        <translation>l&apos;outil d&apos;encodage n&apos;a pas pu être lancé : %1</translation>
    </message>
    <message>
        <source>%1 exists already</source>
        <translation>%1 existe déjà</translation>
    </message>
    <message>
        <source>the encoder tool gave no result</source>
        <translation>l&apos;outil d&apos;encodage n&apos;a donné aucun résultat</translation>
    </message>
    <message>
        <source>%1 was written earlier in this batch; it is not replaced</source>
        <translation>%1 a déjà été écrit dans ce lot ; il n&apos;est pas remplacé</translation>
    </message>
    <message>
        <source>the output would replace the input itself</source>
        <translation>la sortie remplacerait le fichier d&apos;entrée lui-même</translation>
    </message>
    <message>
        <source>the output would replace another file of this batch</source>
        <translation>la sortie remplacerait un autre fichier de ce lot</translation>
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
        <translation>Nom du fichier</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Durée</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>&amp;Add Input File...</source>
        <translation>&amp;Ajouter des fichiers...</translation>
    </message>
    <message>
        <source>&amp;Remove Selected</source>
        <translation>&amp;Retirer la sélection</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ai&amp;de</translation>
    </message>
    <message>
        <source>&amp;Output Folder:</source>
        <translation>Dossier de &amp;sortie :</translation>
    </message>
    <message>
        <source>/Output_Dir/</source>
        <translation>/Output_Dir/</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Parcourir...</translation>
    </message>
    <message>
        <source>Smallest Size</source>
        <translation>Taille minimale</translation>
    </message>
    <message>
        <source>Highest Quality</source>
        <translation>Qualité maximale</translation>
    </message>
    <message>
        <source>&amp;Shutdown Computer After Finishing Conversion</source>
        <translation>É&amp;teindre l&apos;ordinateur après la conversion</translation>
    </message>
    <message>
        <source>&amp;Convert File(s)</source>
        <translation>&amp;Convertir</translation>
    </message>
    <message>
        <source>The folowing files already exist in the list and will not be added:</source>
        <translation>Les fichiers suivants sont déjà dans la liste et ne seront pas ajoutés :</translation>
    </message>
    <message>
        <source>Duplicate Files</source>
        <translation>Fichiers en double</translation>
    </message>
    <message>
        <source>These were not added from the dropped folders:</source>
        <translation>Ceux-ci n&apos;ont pas été ajoutés depuis les dossiers déposés :</translation>
    </message>
    <message>
        <source>Not Added</source>
        <translation>Non ajoutés</translation>
    </message>
    <message>
        <source>File Exists</source>
        <translation>Le fichier existe</translation>
    </message>
    <message>
        <source>File: %1 exists in the output directory!
Would you like to overwrite it?</source>
        <translation>Fichier : %1 existe dans le dossier de sortie !
Voulez-vous le remplacer ?</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>Remplacer</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <source>&amp;Do the same for the other files that exist</source>
        <translation>&amp;Faire de même pour les autres fichiers existants</translation>
    </message>
    <message>
        <source>A conversion is running. Stop it and quit?</source>
        <translation>Une conversion est en cours. L&apos;arrêter et quitter ?</translation>
    </message>
    <message>
        <source>Stop and Quit</source>
        <translation>Arrêter et quitter</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Stop Converting</source>
        <translation>Arrêter la conversion</translation>
    </message>
    <message>
        <source>Stop the conversion? The files converted so far are kept.</source>
        <translation>Arrêter la conversion ? Les fichiers déjà convertis sont conservés.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>The computer will power off in 1 second.</source>
        <translation>L&apos;ordinateur s&apos;éteindra dans 1 seconde.</translation>
    </message>
    <message>
        <source>The computer will power off in %1 seconds.</source>
        <translation>L&apos;ordinateur s&apos;éteindra dans %1 secondes.</translation>
    </message>
    <message>
        <source>Power off in %1 s</source>
        <translation>Extinction dans %1 s</translation>
    </message>
    <message>
        <source>&amp;Power Off Now</source>
        <translation>É&amp;teindre maintenant</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Conversion Completed!</source>
        <translation>Conversion terminée !</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Ouvrir le dossier de sortie</translation>
    </message>
    <message>
        <source>New Conversion</source>
        <translation>Nouvelle conversion</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>%1 (a folder that cannot be read)</source>
        <translation>%1 (un dossier illisible)</translation>
    </message>
    <message>
        <source>%1 (not a regular file)</source>
        <translation>%1 (pas un fichier ordinaire)</translation>
    </message>
    <message>
        <source>Adding Files</source>
        <translation>Ajout des fichiers</translation>
    </message>
    <message>
        <source>%1 of %2 files added
Reading %3</source>
        <translation>%1 fichiers sur %2 ajoutés
Lecture de %3</translation>
    </message>
    <message>
        <source>Couldn&apos;t estimate duration</source>
        <translation>Durée inconnue</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
    <message>
        <source>Quality %1: video quantiser %2, sound %3 kb/s</source>
        <translation>Qualité %1 : quantificateur vidéo %2, son %3 kb/s</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Fichier %1 sur %2</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>less than a minute left</source>
        <translation>moins d&apos;une minute restante</translation>
    </message>
    <message>
        <source>about %1 min left</source>
        <translation>environ %1 min restantes</translation>
    </message>
    <message>
        <source>about %1 h %2 min left</source>
        <translation>environ %1 h %2 min restantes</translation>
    </message>
    <message>
        <source>%1 converted</source>
        <translation>%1 convertis</translation>
    </message>
    <message>
        <source>, %1 failed</source>
        <translation>, %1 en échec</translation>
    </message>
    <message>
        <source>, 1 left as it was (it exists)</source>
        <translation>, 1 laissé tel quel (il existe)</translation>
    </message>
    <message>
        <source>, %1 left as they were (they exist)</source>
        <translation>, %1 laissés tels quels (ils existent)</translation>
    </message>
    <message>
        <source>The file could not be converted.</source>
        <translation>Le fichier n&apos;a pas pu être converti.</translation>
    </message>
    <message>
        <source>None of the %1 files could be converted.</source>
        <translation>Aucun des %1 fichiers n&apos;a pu être converti.</translation>
    </message>
    <message>
        <source>Done: %1</source>
        <translation>Terminé : %1</translation>
    </message>
    <message>
        <source>Total size: %1 before, %2 after.</source>
        <translation>Taille totale : %1 avant, %2 après.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>
The following files failed to be converted:
</source>
        <translation>
Les fichiers suivants n&apos;ont pas pu être convertis :
</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>et %1 de plus</translation>
    </message>
    <message>
        <source>Quorvel</source>
        <translation>Quorvel</translation>
    </message>
    <message>
        <source>Add videos with Add Input File..., or drop files and folders here</source>
        <translation>Ajoutez des vidéos avec « Ajouter des fichiers... » ou déposez ici des fichiers et des dossiers</translation>
    </message>
    <message>
        <source>Files to convert</source>
        <translation>Fichiers à convertir</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Dossier de sortie</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualité</translation>
    </message>
    <message>
        <source>From smallest size (0) to highest quality (99)</source>
        <translation>De la taille minimale (0) à la qualité maximale (99)</translation>
    </message>
    <message>
        <source>Conversion progress</source>
        <translation>Progression de la conversion</translation>
    </message>
    <message>
        <source>Add File(s)</source>
        <translation>Ajouter des fichiers</translation>
    </message>
    <message>
        <source>Converting videos</source>
        <translation>Conversion de vidéos</translation>
    </message>
    <message>
        <source>Conversion completed</source>
        <translation>Conversion terminée</translation>
    </message>
    <message>
        <source>the power-off was cancelled</source>
        <translation>l&apos;extinction a été annulée</translation>
    </message>
    <message>
        <source>it was asked to, but was still on %1 s later</source>
        <translation>elle a été demandée, mais l&apos;ordinateur était encore allumé %1 s plus tard</translation>
    </message>
    <message>
        <source>Completed converting the selected files!</source>
        <translation>La conversion des fichiers sélectionnés est terminée !</translation>
    </message>
    <message>
        <source>The computer was not powered off: %1.</source>
        <translation>L&apos;ordinateur n&apos;a pas été éteint : %1.</translation>
    </message>
    <message>
        <source>Output folder: %1</source>
        <translation>Dossier de sortie : %1</translation>
    </message>
    <message>
        <source>converted</source>
        <translation>converti</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>en échec</translation>
    </message>
    <message>
        <source>converting</source>
        <translation>en conversion</translation>
    </message>
    <message>
        <source>finished, waiting for the files above</source>
        <translation>terminé, en attente des fichiers au-dessus</translation>
    </message>
</context>
<context>
    <name>Reasons</name>
    <message>
        <source>%1; the conversion was ended</source>
        <translation>%1 ; la conversion a été arrêtée</translation>
    </message>
    <message>
        <source>the conversion was ended from outside, or the computer ran out of memory</source>
        <translation>la conversion a été arrêtée de l&apos;extérieur, ou l&apos;ordinateur a manqué de mémoire</translation>
    </message>
    <message>
        <source>the output folder was deleted during the conversion</source>
        <translation>le dossier de sortie a été supprimé pendant la conversion</translation>
    </message>
    <message>
        <source>name too long: the output name has more than %1 bytes</source>
        <translation>nom trop long : le nom de sortie dépasse %1 octets</translation>
    </message>
    <message>
        <source>the output folder %1 does not exist</source>
        <translation>le dossier de sortie %1 n&apos;existe pas</translation>
    </message>
    <message>
        <source>%1: the file gave nothing to read (its disk or network share may not answer)</source>
        <translation>%1 : le fichier n&apos;a rien donné à lire (son disque ou son partage réseau ne répond peut-être pas)</translation>
    </message>
    <message>
        <source>cannot put the result in place as %1: %2</source>
        <translation>le résultat ne peut pas être mis en place sous le nom %1 : %2</translation>
    </message>
    <message>
        <source>the output folder cannot be written: %1</source>
        <translation>le dossier de sortie n&apos;est pas accessible en écriture : %1</translation>
    </message>
    <message>
        <source>no progress for %1 s</source>
        <translation>aucune progression depuis %1 s</translation>
    </message>
    <message>
        <source>the file is gone: it was moved or deleted</source>
        <translation>le fichier a disparu : il a été déplacé ou supprimé</translation>
    </message>
    <message>
        <source>a control character</source>
        <translation>un caractère de contrôle</translation>
    </message>
    <message>
        <source>the drive cannot hold the name %1: USB drives and memory cards (FAT, exFAT, NTFS) take no %2 in a name; rename the input and convert it again</source>
        <translation>le disque ne peut pas porter le nom %1 : les disques USB et cartes mémoire (FAT, exFAT, NTFS) n&apos;acceptent pas %2 dans un nom ; renommez le fichier d&apos;entrée et convertissez-le de nouveau</translation>
    </message>
    <message>
        <source>not a video file: it is a device or another special file</source>
        <translation>pas un fichier vidéo : c&apos;est un périphérique ou un autre fichier spécial</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>le fichier est vide</translation>
    </message>
    <message>
        <source>the file cannot be read: you have no permission to read it</source>
        <translation>le fichier ne peut pas être lu : vous n&apos;avez pas le droit de le lire</translation>
    </message>
    <message>
        <source>the file holds neither picture nor sound</source>
        <translation>le fichier ne contient ni image ni son</translation>
    </message>
    <message>
        <source>not a video file, or damaged</source>
        <translation>pas un fichier vidéo, ou abîmé</translation>
    </message>
    <message>
        <source>the file could not be converted: it may be damaged</source>
        <translation>le fichier n&apos;a pas pu être converti : il est peut-être abîmé</translation>
    </message>
    <message>
        <source>FFmpeg ended with an error</source>
        <translation>FFmpeg s&apos;est terminé sur une erreur</translation>
    </message>
    <message>
        <source>the file ends after %1 s of %2 s: it was cut short</source>
        <translation>le fichier s&apos;arrête après %1 s sur %2 s : il a été tronqué</translation>
    </message>
    <message>
        <source>the output folder is full</source>
        <translation>le dossier de sortie est plein</translation>
    </message>
    <message>
        <source>your disk quota for the output folder is used up</source>
        <translation>votre quota de disque pour le dossier de sortie est épuisé</translation>
    </message>
    <message>
        <source>the output folder is on a read-only disk</source>
        <translation>le dossier de sortie est sur un disque en lecture seule</translation>
    </message>
    <message>
        <source>the output could not be written</source>
        <translation>la sortie n&apos;a pas pu être écrite</translation>
    </message>
    <message>
        <source>%1 changed after you were asked about it; it is kept</source>
        <translation>%1 a changé après la question ; il est gardé</translation>
    </message>
    <message>
        <source>%1 belongs to another user; it is not replaced</source>
        <translation>%1 appartient à un autre utilisateur ; il n&apos;est pas remplacé</translation>
    </message>
    <message>
        <source>%1 exists already; it is not replaced</source>
        <translation>%1 existe déjà ; il n&apos;est pas remplacé</translation>
    </message>
</context>
<context>
    <name>ToolRunner</name>
    <message>
        <source>the encoder tool crashed</source>
        <translation>l&apos;outil d&apos;encodage a planté</translation>
    </message>
    <message>
        <source>the encoder tool ended with status %1</source>
        <translation>l&apos;outil d&apos;encodage s&apos;est terminé avec le code %1</translation>
    </message>
    <message>
        <source>the encoder tool could not be started: %1</source>
        <translation>l&apos;outil d&apos;encodage n&apos;a pas pu être lancé : %1</translation>
    </message>
    <message>
        <source>the encoder tool did not end in time</source>
        <translation>l&apos;outil d&apos;encodage ne s&apos;est pas arrêté à temps</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>the login manager (logind) is not available</source>
        <translation>le gestionnaire de sessions (logind) n&apos;est pas disponible</translation>
    </message>
    <message>
        <source>powering off is not allowed here (%1)</source>
        <translation>l&apos;extinction n&apos;est pas autorisée ici (%1)</translation>
    </message>
</context>
</TS>
