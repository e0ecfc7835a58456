// SPDX-License-Identifier: GPL-3.0-or-later
// Every FFmpeg command line of a conversion, as pure functions of the job: what the engines are
// told, in one place a table can check.
#pragma once

#include "encoder/media.h"
#include "encoder/plan.h"

#include <QString>
#include <QStringList>

namespace encoder {

// The blank-separated words of a fixed piece of an engine command line.
QStringList words(const char *text);

// A path as the engine's own "file:" protocol, so that a name starting with "-" or holding ":"
// is never read as an option or another protocol.
QString enginePath(const QString &path);

// What one conversion needs to know, fixed before any engine starts.
struct Job
{
    QString ffmpeg;
    QString ffprobe;
    QString input;
    MediaInfo info;
    QString quantiser;
    QString bitrate;
    int stallMs = defaultStallLimitMs;
    // One encoder thread for a one pass, where the program runs files side by side, each on a
    // core of its own; otherwise the engine's own threads.
    bool oneThread = false;
};

// A time as an engine option: floored to the microsecond, so that a seek to a keyframe's own time
// never lands past it.
QString timeArgument(double seconds);

// The one pass that needs no answer from the probe: the first real video, every sound track,
// the file's tags.
QStringList onePassBeforeProbe(const Job &job, const QString &output);

// Every kept stream in one engine run, as the probe found them.
QStringList onePassAsProbed(const Job &job, const QString &output);

// Every sound track alone; the titles are set where the parts are joined.
QStringList soundOnly(const Job &job, const QString &output);

// The video of part `index` of parts, cut as `cut` says, encoded by one engine with one encoder
// thread. firstFrame is the time of the input's first picture on its own timeline, which a
// Select cut needs.
QStringList partCommand(const Job &job, const QList<Part> &parts, qsizetype index, Cut cut,
                        double firstFrame, const QString &output);

// The parts' list file's text, for the engine's concat reader.
QByteArray partList(const QStringList &partPaths);

// Joins the parts (listed in listPath) with the sound (empty: none) and the input's text
// subtitles and tags, without encoding again.
QStringList joinCommand(const Job &job, Cut cut, const QString &listPath, const QString &soundPath,
                        const QString &output);

} // namespace encoder
