// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool: probes and converts video files with Debian's FFmpeg programs.
#include "encoder/commands.h"
#include "encoder/engine.h"
#include "encoder/enginelookup.h"
#include "encoder/exitcode.h"
#include "encoder/plan.h"
#include "encoder/stop.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

// Only one or two ASCII digits pass, so a sign, a space or a third digit fails: "7" gives 7, "-1"
// fails the digit check and "100" the length, before the range check.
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

} // namespace

int main(int argc, char *argv[])
{
    // The arguments are decoded from argv, without the program's name, before the application
    // object is made.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);

    QCoreApplication app(argc, argv);
    // A copy of this tool run in place of FFmpeg stops here with ExitNoEngine rather than starting
    // yet another copy.
    if (encoder::startedAsEngine()) {
        encoder::printError(QStringLiteral("started as FFmpeg by another copy of this tool; "
                                           "put Debian's ffmpeg on PATH"));
        return encoder::ExitNoEngine;
    }
    encoder::installStopHandlers();
    // The reasons in the user's language, from the program's translations beside the tool; the
    // program shows them on the failed row.
    platform::installProgramTranslations();

    // The probe form must be exactly what probeArguments builds for its own input, and that input
    // must not be empty.
    if (arguments.size() == 2 && arguments == toolcontract::probeArguments(arguments[1])
        && !arguments[1].isEmpty())
        return encoder::runProbe(arguments[1]);
    toolcontract::ConversionCall call;
    int videoQuality = 0;
    int audioQuality = 0;
    // A conversion runs only when the call matches and both qualities parse; anything else falls
    // through to the usage text.
    if (toolcontract::matchConversion(arguments, &call)
        && parseQuality(call.videoQuality, &videoQuality)
        && parseQuality(call.audioQuality, &audioQuality))
        return encoder::runConversion(call.inputPath, call.outputPath, videoQuality, audioQuality);

    // The usage text goes to standard error, and the tool exits with ExitUsage.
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
