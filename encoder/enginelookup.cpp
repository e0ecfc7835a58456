// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/enginelookup.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace encoder {

// Gives the first match in PATH order, as a shell would find it, but skips every folder and file
// that leads back to this tool.
QString findEngineProgram(const QString &name)
{
    const QString ownFile = QCoreApplication::applicationFilePath();
    // The canonical form of the tool's own folder, so that a PATH entry reaching it through a
    // symbolic link is skipped too.
    const QString ownFolder = QFileInfo(QFileInfo(ownFile).absolutePath()).canonicalFilePath();
    const QStringList folders =
        qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        // Relative entries would depend on the working directory, which is the program's folder.
        if (QDir::isRelativePath(folder) || QFileInfo(folder).canonicalFilePath() == ownFolder)
            continue;
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (!candidate.isFile() || !candidate.isExecutable())
            continue;
        // The canonical path catches a symbolic link to the tool; platform::isSameFile is the test
        // for another name of the same file, such as a hard link.
        if (candidate.canonicalFilePath() == ownFile
            || platform::isSameFile(candidate.filePath(), ownFile))
            continue;
        return candidate.absoluteFilePath();
    }
    return {};
}

bool startedAsEngine()
{
    // Only presence counts: the variable marks an engine whatever its value, even an empty one.
    return qEnvironmentVariableIsSet(engineMarkerVariable);
}

} // namespace encoder
