// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/filebatch.h"

#include "platform/toolcontract.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

// A duplicate is kept when the count of new files before it is at most added. For example, with
// duplicates (0, "a") and (2, "b") and added 1, only "a" is returned; once every new file was
// added, all of them are.
QStringList FileBatch::Selection::duplicatesBefore(qsizetype added) const
{
    QStringList names;
    for (const auto &[before, name] : duplicates) {
        if (before <= added)
            names << name;
    }
    return names;
}

FileBatch::Selection FileBatch::select(const QStringList &paths) const
{
    Selection selection;
    // Folded once each: a camera folder brings thousands of names.
    QSet<QString> taken;
    taken.reserve(fileNames.size() + paths.size());
    for (const QString &name : fileNames)
        taken.insert(name.toCaseFolded());
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (taken.contains(name.toCaseFolded())) {
            // The number stored is how many new files were accepted before this one, which is what
            // duplicatesBefore compares.
            selection.duplicates.append({int(selection.paths.size()), name});
            continue;
        }
        taken.insert(name.toCaseFolded());
        selection.paths << path;
        selection.names << name;
    }
    return selection;
}

// Keeps the five per-file lists the same length and in the same order; a new file has no earlier
// output.
void FileBatch::append(const QString &path, uint seconds, qint64 bytes)
{
    filePaths.append(path);
    fileNames.append(QFileInfo(path).fileName());
    durations.append(seconds);
    inputSizes.append(bytes);
    earlierOutputs.append(ConversionThread::EarlierOutput());
}

void FileBatch::remove(QList<int> indexes)
{
    // Sorting and dropping repeats lets the loop below remove each index once, from the highest
    // down.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    // From the back, so that the indexes before stay where they are.
    for (auto index = indexes.crbegin(); index != indexes.crend(); ++index) {
        if (*index < 0 || *index >= size())
            continue;
        filePaths.removeAt(*index);
        fileNames.removeAt(*index);
        durations.removeAt(*index);
        inputSizes.removeAt(*index);
        // earlierOutputs is checked apart because it can be shorter than the list; startRun brings
        // it to the list's length.
        if (*index < earlierOutputs.size())
            earlierOutputs.removeAt(*index);
    }
}

// Only the per-file lists are emptied; shares, output sizes and failures stay until the next
// startRun.
void FileBatch::clear()
{
    filePaths.clear();
    fileNames.clear();
    durations = QVector<uint>();
    inputSizes.clear();
    earlierOutputs.clear();
}

uint FileBatch::secondsFromProbe(const QString &answer)
{
    const qlonglong number = toolcontract::parseProbeAnswer(answer);
    // Zero, negative and larger-than-uint answers all give 0, the value a row shows as an unknown
    // duration.
    return number > 0 && number <= std::numeric_limits<uint>::max() ? uint(number) : 0;
}

QString FileBatch::durationText(qlonglong seconds)
{
    // For example, 3725 seconds gives "1:2:5", and 0 or less gives the text for an unknown
    // duration.
    if (seconds <= 0)
        return tr("Couldn't estimate duration");
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds % 3600) / 60)
        .arg(seconds % 60);
}

QString FileBatch::sizeText(qint64 bytes)
{
    const qint64 k = bytes / 1024;
    // k is 1 only for 1024 to 2047 bytes, so 1536 gives "1.50 KB", while 2048 already gives "0.00
    // MB".
    if (k == 0)
        return QString::number(bytes) + QStringLiteral(" B");
    if (k == 1)
        return QString::number(bytes / 1024.0, 'f', 2) + QStringLiteral(" KB");
    return QString::number(bytes / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

QString FileBatch::readableSizeText(qint64 bytes)
{
    // For example, 1048576 bytes gives "1.00 MB" and 1023 gives "1023 B".
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(bytes / 1024.0, 'f', 2) + QStringLiteral(" KB");
    return QString::number(bytes / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

QString FileBatch::sizeChangeText(qint64 inputBytes, qint64 outputBytes)
{
    return tr("%1 → %2").arg(readableSizeText(inputBytes), readableSizeText(outputBytes));
}

QString FileBatch::qualityText(int quality)
{
    return tr("Quality %1: video quantiser %2, sound %3 kb/s")
        .arg(quality)
        .arg(toolcontract::videoQuantiser(quality))
        .arg(toolcontract::audioBitrateKbps(quality));
}

void FileBatch::startRun()
{
    // Every share starts at 0 and every output size at -1, so a file counts as converted only once
    // noteConverted sets its size.
    shares = QVector<double>(size(), 0.0);
    outputSizes = QVector<qint64>(size(), -1);
    failedFiles.clear();
    failureDetails.clear();
    skipped.clear();
    stopped.clear();
    if (earlierOutputs.size() != size())
        earlierOutputs.resize(size());
    // The copy is made after the resize, so the worker reads one entry per file.
    earlierOutputsAtStart = earlierOutputs;
}

double FileBatch::shareAfter(int index, uint completedSeconds) const
{
    const uint duration = durations.value(index);
    // For example, 150 of 300 seconds gives 50, and 301 of 300 is capped at 100. A file of unknown
    // length stays at 0 until its completion raises its share to 100.
    const double done =
        duration == 0 ? 0.0 : std::trunc(double(completedSeconds) / double(duration) * 100.0);
    return std::min(done, 100.0);
}

double FileBatch::raiseShare(int index, double share)
{
    // If index is out of range, nothing is raised and only the current sum is returned.
    if (shares.size() != durations.size())
        shares.resize(durations.size());
    if (index >= 0 && index < shares.size())
        shares[index] = std::max(shares.at(index), share);
    double value = 0;
    for (const double each : std::as_const(shares))
        value += each;
    return value;
}

QString FileBatch::progressText(int latestStarted, double elapsedSeconds) const
{
    const qsizetype count = size();
    // The shown file number is bounded to 1..count, so -1 before the first start shows "File 1".
    QString text = tr("File %1 of %2").arg(qBound(1, latestStarted + 1, int(count))).arg(count);
    double known = 0;
    int knownFiles = 0;
    for (const uint seconds : durations) {
        known += seconds;
        knownFiles += seconds > 0;
    }
    // With no known durations, the average is 1, so every file weighs the same.
    const double average = knownFiles > 0 ? known / knownFiles : 1.0;
    double total = 0;
    double done = 0;
    for (qsizetype i = 0; i < count && i < shares.size(); ++i) {
        const double weight = durations.value(i) > 0 ? durations.value(i) : average;
        total += weight;
        done += weight * shares.at(i) / 100.0;
    }
    // For example, with durations 100, 0 and 300, the average is 200 and the weights are 100, 200
    // and 300. Shares of 100, 50 and 0 give done 200 of 600, and after 60 s the time left is
    // 60·400/200 = 120 s.
    if (total > 0 && done > 0 && elapsedSeconds >= 3 && done / total >= 0.01)
        text += tr(", ") + timeLeftText(elapsedSeconds * (total - done) / done);
    return text;
}

QString FileBatch::timeLeftText(double seconds)
{
    if (seconds < 60)
        return tr("less than a minute left");
    // Rounding up: 61 s gives "about 2 min left", and 3600 s gives "about 1 h 0 min left".
    const int minutes = int(std::ceil(seconds / 60));
    if (minutes < 60)
        return tr("about %1 min left").arg(minutes);
    return tr("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

void FileBatch::noteConverted(int index, qint64 outputBytes)
{
    if (outputSizes.size() != size())
        outputSizes.resize(size(), -1);
    if (index >= 0 && index < size())
        outputSizes[index] = std::max<qint64>(outputBytes, 0);
}

void FileBatch::noteSkipped(int index, const QString &reason)
{
    // A skipped file also gets a detail line, but failedCount subtracts it.
    noteFailure(index, reason);
    if (index >= 0 && index < size())
        skipped.insert(index);
}

void FileBatch::noteStopped(int index)
{
    if (index >= 0 && index < size())
        stopped.insert(index);
}

QString FileBatch::summaryText() const
{
    const qsizetype left = skipped.size();
    const qsizetype failed = failedCount();
    qsizetype converted = 0;
    // Every size of 0 or more is counted as converted; -1 marks the others.
    for (const qint64 bytes : outputSizes)
        converted += bytes >= 0;
    QString text = tr("%1 converted").arg(converted);
    if (failed > 0)
        text += tr(", %1 failed").arg(failed);
    if (left == 1)
        text += tr(", 1 left as it was (it exists)");
    else if (left > 1)
        text += tr(", %1 left as they were (they exist)").arg(left);
    return text;
}

QString FileBatch::countsText() const
{
    if (failedFiles.isEmpty())
        return {};
    // Skipped files are not failures, so this wording needs every file to have really failed.
    if (failedCount() == size())
        return size() == 1 ? tr("The file could not be converted.")
                           : tr("None of the %1 files could be converted.").arg(size());
    return summaryText() + QLatin1Char('.');
}

QString FileBatch::endText() const
{
    return tr("Done: %1").arg(summaryText());
}

QString FileBatch::sizesText() const
{
    qint64 before = 0;
    qint64 after = 0;
    bool any = false;
    // The before total counts only the inputs whose output exists.
    for (qsizetype i = 0; i < outputSizes.size() && i < size(); ++i) {
        if (outputSizes.at(i) < 0)
            continue;
        any = true;
        before += inputSizes.value(i);
        after += outputSizes.at(i);
    }
    if (!any)
        return {};
    return tr("Total size: %1 before, %2 after.")
        .arg(readableSizeText(before), readableSizeText(after));
}

void FileBatch::noteFailure(int index, const QString &reason)
{
    // An out-of-range index adds no detail; an empty reason lists the name alone.
    if (index < 0 || index >= size())
        return;
    failureDetails << (reason.isEmpty() ? fileNames.at(index)
                                        : tr("%1: %2").arg(fileNames.at(index), reason));
}

QString FileBatch::failedFilesText() const
{
    if (failedFiles.isEmpty())
        return {};
    // Every name, with its reason, is in the details.
    return tr("\nThe following files failed to be converted:\n")
           + namesToShow(failedFiles).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QStringList FileBatch::namesToShow(const QStringList &names)
{
    // For example, 13 names show the first 10 and then "and 3 more".
    QStringList shown = names.mid(0, maxListedNames);
    if (names.size() > maxListedNames)
        shown << tr("and %1 more").arg(names.size() - maxListedNames);
    return shown;
}
