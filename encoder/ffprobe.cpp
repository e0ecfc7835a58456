// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/ffprobe.h"

#include "encoder/commandline.h"
#include "encoder/engine.h"
#include "encoder/keptprobe.h"

#include <QProcess>

namespace encoder {

// Runs ffprobe once and sorts its standard error into the duration source, the last error and the
// last other line. On any failure it returns an empty MediaInfo and fills failure and error where
// they are given. On success error is touched only by the note about missing picture and sound.
MediaInfo probeMedia(const QString &ffprobe, const QString &input, QString *error, int timeoutMs,
                     ProbeFailure *failure, const std::function<bool()> &abandon,
                     ProbeAnswer *answer)
{
    QProcess process;
    process.setProgram(ffprobe);
    // Trace level for the one line that tells where the duration came from; the level prefix
    // lets the real errors be told from the rest.
    process.setArguments(
        words("-hide_banner -loglevel repeat+level+trace -show_entries")
        << probeEntries() << words("-of json -i") << enginePath(input));
    // The line handlers get lines without their line feeds, so output puts them back to rebuild
    // the JSON.
    QByteArray output;
    QByteArray lastError;
    QByteArray lastOther;
    QByteArray durationSource;
    const RunResult result = runEngine(
        process,
        [&output](const QByteArray &line) {
            output += line;
            output += '\n';
        },
        [&](const QByteArray &line) {
            static const QByteArray marker = QByteArrayLiteral("(estimate from ");
            const qsizetype at = line.indexOf(marker);
            // A line "… (estimate from X) …" gives durationSource "X", up to the next ')'. With no
            // ')', indexOf gives -1, the length turns negative and mid takes the rest of the line.
            if (at >= 0 && line.contains("[trace] format:")) {
                const qsizetype from = at + marker.size();
                durationSource = line.mid(from, line.indexOf(')', from) - from);
            } else if (line.contains("[error] ") || line.contains("[fatal] ")) {
                // Both tags are cut out, and each later error line replaces the one before, so
                // only the last is kept.
                lastError = QByteArray(line).replace("[error] ", "").replace("[fatal] ", "");
            } else if (!line.startsWith('[')) {
                lastOther = line; // a program that is not FFmpeg, explaining itself
            }
        },
        timeoutMs, abandon);
    const auto fail = [&](ProbeFailure why, const QString &text) {
        if (failure)
            *failure = why;
        if (error)
            *error = text;
        return MediaInfo();
    };
    // A caller's abandon is reported the same way as a stop signal.
    if (result == RunResult::Stopped || result == RunResult::Abandoned)
        return fail(ProbeFailure::Stopped, QStringLiteral("stopped"));
    if (result == RunResult::TimedOut)
        return fail(ProbeFailure::TimedOut, QStringLiteral("the input could not be read"));
    // A crash, a nonzero exit code or a failed start counts as Unreadable. The text prefers the
    // last error line, then the last untagged line, and may be empty.
    if (result != RunResult::Finished || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        return fail(ProbeFailure::Unreadable,
                    result == RunResult::FailedToStart
                        ? QStringLiteral("cannot start ") + ffprobe
                        : QString::fromUtf8(lastError.isEmpty() ? lastOther : lastError).trimmed());
    }
    const MediaInfo info = parseProbe(output, durationSource);
    if (!info.readable)
        return fail(ProbeFailure::Unreadable, QStringLiteral("the probe gave no answer"));
    // answer gets the raw output and duration source only when the probe succeeded.
    if (answer)
        *answer = ProbeAnswer{output, durationSource};
    if (failure)
        *failure = ProbeFailure::None;
    // This is not a failure: failure stays None and info is returned.
    if (error && !info.video() && !info.hasAudio())
        *error = QStringLiteral("neither picture nor sound");
    return info;
}

// The result lines up with times, with -1.0 where no keyframe was found. The whole list stays -1
// when the run fails or the line count differs from times.size().
QList<double> keyframesBefore(const QString &ffprobe, const QString &input, int videoIndex,
                              const QList<double> &times, int timeoutMs)
{
    QList<double> found(times.size(), -1.0);
    if (times.isEmpty())
        return found;
    // One interval per time: seek there (to the keyframe at or before it) and read one packet.
    QStringList intervals;
    for (const double time : times)
        intervals << QStringLiteral("%1%+#1").arg(time, 0, 'f', 6);
    QProcess process;
    process.setProgram(ffprobe);
    process.setArguments(words("-v error -select_streams")
                         << QString::number(videoIndex) << QStringLiteral("-read_intervals")
                         << intervals.join(QLatin1Char(','))
                         << words("-show_entries packet=pts_time,flags -of csv=p=0 -i")
                         << enginePath(input));
    QList<QByteArray> lines;
    const RunResult result = runEngine(
        process, [&lines](const QByteArray &line) { lines << line; }, {}, timeoutMs);
    // Lines are matched to times by position, so a count that differs makes every match doubtful.
    if (result != RunResult::Finished || process.exitCode() != 0 || lines.size() != times.size())
        return found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(',');
        bool ok = false;
        const double pts = fields.value(0).toDouble(&ok);
        // Only a packet whose flags begin with K is a keyframe. Any other packet leaves -1 in its
        // slot.
        if (ok && fields.value(1).startsWith('K'))
            found[i] = pts;
    }
    return found;
}

// Returns the keyframe times in the windows [time − before, time + after] and in the first two
// seconds, in the order ffprobe gives them. Overlapping windows can repeat a time, and a failed
// run gives an empty list.
QList<double> keyframesAround(const QString &ffprobe, const QString &input, int videoIndex,
                              const QList<double> &times, double before, double after,
                              int timeoutMs, const std::function<bool()> &abandon)
{
    // The first two seconds give the file's first keyframe.
    QStringList intervals{QStringLiteral("%+2")};
    for (const double time : times)
        intervals << QStringLiteral("%1%%2")
                         .arg(qMax(0.0, time - before), 0, 'f', 6)
                         .arg(time + after, 0, 'f', 6);
    QProcess process;
    process.setProgram(ffprobe);
    process.setArguments(words("-v error -skip_frame nokey -select_streams")
                         << QString::number(videoIndex) << QStringLiteral("-read_intervals")
                         << intervals.join(QLatin1Char(','))
                         << words("-show_entries frame=key_frame,best_effort_timestamp_time "
                                  "-of csv=p=0 -i")
                         << enginePath(input));
    QList<double> found;
    const RunResult result = runEngine(
        process,
        [&found](const QByteArray &line) {
            const QList<QByteArray> fields = line.split(',');
            bool ok = false;
            const double time = fields.value(1).toDouble(&ok);
            // A timestamp that does not parse as a number drops the frame, even when it is a
            // keyframe.
            if (fields.value(0) == "1" && ok)
                found << time;
        },
        {}, timeoutMs, abandon);
    if (result != RunResult::Finished || process.exitCode() != 0)
        return {};
    return found;
}

qint64 countPackets(const QString &ffprobe, const QString &input, int videoIndex, int timeoutMs,
                    const std::function<bool()> &abandon)
{
    QProcess process;
    process.setProgram(ffprobe);
    process.setArguments(words("-v error -count_packets -select_streams")
                         << QString::number(videoIndex)
                         << words("-show_entries stream=nb_read_packets -of csv=p=0 -i")
                         << enginePath(input));
    // Stays -1, and is returned as -1, when no line gives a number.
    qint64 count = -1;
    // Transport streams list the stream once more under its program: the first answer counts.
    const RunResult result = runEngine(
        process,
        [&count](const QByteArray &line) {
            bool ok = false;
            const qint64 number = line.split(',').value(0).trimmed().toLongLong(&ok);
            if (ok && count < 0)
                count = number;
        },
        {}, timeoutMs, abandon);
    if (result != RunResult::Finished || process.exitCode() != 0)
        return -1;
    return count;
}

} // namespace encoder
