// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool: probes and converts video files with Debian's FFmpeg programs.
#include "commands.h"
#include "engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

bool parseQuality(const QString &text, int *quality)
{
    if (text.isEmpty() || text.size() > 2)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *quality = text.toInt();
    return *quality >= encoder::minQuality && *quality <= encoder::maxQuality;
}

// -i INPUT -vcodec mpeg4 -aq Q -acodec aac -strict experimental -aq Q OUTPUT
bool isConversion(const QStringList &a, int *videoQuality, int *audioQuality)
{
    return a.size() == 13 && a[0] == QLatin1String("-i") && !a[1].isEmpty()
           && a[2] == QLatin1String("-vcodec") && a[3] == QLatin1String("mpeg4")
           && a[4] == QLatin1String("-aq") && parseQuality(a[5], videoQuality)
           && a[6] == QLatin1String("-acodec") && a[7] == QLatin1String("aac")
           && a[8] == QLatin1String("-strict") && a[9] == QLatin1String("experimental")
           && a[10] == QLatin1String("-aq") && parseQuality(a[11], audioQuality)
           && !a[12].isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);

    QCoreApplication app(argc, argv);
    if (encoder::startedAsEngine()) {
        encoder::printError(QStringLiteral("started as FFmpeg by another copy of this tool; "
                                           "put Debian's ffmpeg on PATH"));
        return encoder::ExitNoEngine;
    }
    encoder::installStopHandlers();

    int videoQuality = 0;
    int audioQuality = 0;
    if (arguments.size() == 2 && arguments[0] == QLatin1String("-i") && !arguments[1].isEmpty())
        return encoder::runProbe(arguments[1]);
    if (isConversion(arguments, &videoQuality, &audioQuality))
        return encoder::runConversion(arguments[1], arguments[12], videoQuality, audioQuality);

    std::fputs("usage: ffmpeg -i INPUT\n"
               "       ffmpeg -i INPUT -vcodec mpeg4 -aq Q -acodec aac -strict experimental "
               "-aq Q OUTPUT\n"
               "The first form prints the duration in whole seconds as $SECONDS$; the second "
               "writes an MP4\nat OUTPUT and prints ##success##. Q is 0 (smallest file) to 99 "
               "(best quality); the first\nsets the video quality, the second the audio "
               "quality.\n",
               stderr);
    return encoder::ExitUsage;
}
