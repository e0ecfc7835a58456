// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/reasons.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace encoder {

QString engineLineForUser(QString line, const QString &input, const QString &privateFolder)
{
    // References to the input or to the private folder become "the file" and "the output"; a
    // leading "PATH: " is removed entirely.
    line = line.trimmed();
    // "file:/videos/a.avi: Invalid data..." says no more than "Invalid data...".
    const auto shorten = [&line](const QString &pattern, const QString &shown) {
        // The prefix at the start is removed first, then any later mention is replaced with the
        // short name.
        line.remove(QRegularExpression(QLatin1Char('^') + pattern + QStringLiteral(": ")));
        line.replace(QRegularExpression(pattern), shown);
    };
    if (!input.isEmpty())
        shorten(QStringLiteral("file:") + QRegularExpression::escape(input),
                QStringLiteral("the file"));
    if (!privateFolder.isEmpty())
        shorten(QStringLiteral("(?:file:)?") + QRegularExpression::escape(privateFolder)
                    + QStringLiteral("[^\\s:]*"),
                QStringLiteral("the output"));
    return line;
}

QString withEngineLine(const QString &words, const QString &engineLine)
{
    // An empty engine line, or one that says the same as the words, is not repeated in brackets.
    return engineLine.isEmpty() || engineLine == words
               ? words
               : QStringLiteral("%1 (%2)").arg(words, engineLine);
}

QString inputGoneReason(const QString &engineLine)
{
    return withEngineLine(Reasons::tr("the file is gone: it was moved or deleted"), engineLine);
}

QString charactersRefusedByDrives(const QString &name)
{
    QString refused;
    // Each refused character is kept once, in the order it first appears; these are control
    // characters below 0x20 and the listed ones.
    for (const QChar c : name) {
        if ((c.unicode() < 0x20 || QStringLiteral("\"*:<>?\\|").contains(c))
            && !refused.contains(c))
            refused += c;
    }
    return refused;
}

QString nameRefusedReason(const QString &name)
{
    QStringList shown;
    for (const QChar c : charactersRefusedByDrives(name))
        shown << (c.unicode() < 0x20 ? Reasons::tr("a control character") : QString(c));
    return Reasons::tr("the drive cannot hold the name %1: USB drives and memory cards (FAT, "
                          "exFAT, NTFS) take no %2 in a name; rename the input and convert it "
                          "again")
        .arg(name, shown.join(QLatin1Char(' ')));
}

QString unreadableReason(const QString &engineLine, bool inputExists, qint64 inputSize,
                         bool isRegularFile)
{
    // The order matters: a special file shows size 0, so it is told apart before the empty-file
    // case.
    if (!inputExists)
        return inputGoneReason(engineLine);
    // A device or a socket shows a size of 0 too, and holds no video either way.
    if (!isRegularFile)
        return Reasons::tr("not a video file: it is a device or another special file");
    if (inputSize == 0)
        return Reasons::tr("the file is empty");
    if (engineLine.contains(QLatin1String("Permission denied")))
        return withEngineLine(Reasons::tr("the file cannot be read: you have no permission to "
                                             "read it"),
                              engineLine);
    if (engineLine == QLatin1String("neither picture nor sound"))
        return Reasons::tr("the file holds neither picture nor sound");
    return withEngineLine(Reasons::tr("not a video file, or damaged"), engineLine);
}

QString conversionFailedReason(const QString &engineLine)
{
    return withEngineLine(Reasons::tr("the file could not be converted: it may be damaged"),
                          !engineLine.isEmpty() ? engineLine
                                                : Reasons::tr("FFmpeg ended with an error"));
}

namespace {

// Whole seconds where they tell; tenths for a clip of a few seconds.
QString seconds(double value, bool roundDown)
{
    // Below ten, tenths are rounded down whatever roundDown says: 9.97 gives "9.9".
    if (value < 10)
        return QString::number(std::floor(value * 10) / 10, 'f', 1);
    // The converted time is rounded down and the expected one to nearest, so 59.7 of 60.4 reads
    // "59 s of 60 s" and never looks complete.
    return QString::number(roundDown ? std::floor(value) : std::round(value), 'f', 0);
}

} // namespace

QString endsEarlyReason(double converted, double expected)
{
    return Reasons::tr("the file ends after %1 s of %2 s: it was cut short")
        .arg(seconds(converted, true), seconds(expected, false));
}

QString outputFaultReason(const QString &engineText, const QString &privateFolder)
{
    // The reasons are marked for translation in the "Reasons" context and translated by tr when
    // one matches; only the matched phrase is shown in brackets.
    static const struct
    {
        const char *engineSays;
        const char *reason;
    } faults[] = {
        {"No space left on device", QT_TRANSLATE_NOOP("Reasons", "the output folder is full")},
        {"Disk quota exceeded",
         QT_TRANSLATE_NOOP("Reasons", "your disk quota for the output folder is used up")},
        {"Read-only file system",
         QT_TRANSLATE_NOOP("Reasons", "the output folder is on a read-only disk")},
    };
    for (const auto &fault : faults) {
        if (engineText.contains(QLatin1String(fault.engineSays)))
            return withEngineLine(Reasons::tr(fault.reason), QLatin1String(fault.engineSays));
    }
    // Any other message on a file of the private folder, or on writing.
    const QStringList lines = engineText.split(QLatin1Char('\n'));
    // Lines are searched from the last, so the latest matching message is the one reported.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if ((!privateFolder.isEmpty() && line->contains(privateFolder))
            || line->contains(QLatin1String("Error writing trailer"))
            || line->contains(QLatin1String("av_interleaved_write_frame")))
            return withEngineLine(Reasons::tr("the output could not be written"),
                                  engineLineForUser(*line, {}, privateFolder));
    }
    // Empty when no output fault is recognised.
    return {};
}

} // namespace encoder
