// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/commandline.h"

#include "encoder/colours.h"
#include "encoder/engine.h"

#include <QFile>

#include <cmath>

namespace encoder {

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString enginePath(const QString &path)
{
    return QStringLiteral("file:") + path;
}

namespace {

QString mapOf(int input, int stream)
{
    return QStringLiteral("%1:%2").arg(input).arg(stream);
}

// MP4 players show a track's handler name as its title.
QStringList trackTitles(const QList<StreamInfo> &streams, char type)
{
    QStringList arguments;
    for (qsizetype i = 0; i < streams.size(); ++i) {
        if (!streams.at(i).title.isEmpty())
            arguments << QStringLiteral("-metadata:s:%1:%2").arg(QLatin1Char(type)).arg(i)
                      << QStringLiteral("handler_name=") + streams.at(i).title;
    }
    return arguments;
}

QStringList engineStart()
{
    return words("-nostdin -hide_banner -nostats -v error -y");
}

// Even frame sizes, at least 2x2, for players and the encoder alike; an RGB picture converted to
// YUV with the matrix the output states.
QString evenSize(const Job &job)
{
    const StreamInfo *video = job.info.video();
    return QStringLiteral("scale=w='max(2,trunc(iw/2)*2)':h='max(2,trunc(ih/2)*2)'")
           + (video ? rgbConversion(*video) : QString());
}

// An HDR picture brought to SDR BT.709 in 8 bits: made linear, its BT.2020 colours mapped into
// BT.709, its highlights compressed by a Mobius curve that leaves everything up to 80 % of SDR
// white as it is and keeps the colours' saturation, then BT.709 again. Linear 1.0 is the HDR
// picture's reference white, 203 nits (HLG at 75 %, as phones grade it), which becomes SDR
// white; the peak is the 1000 nits that phones master HLG and HDR10 for.
QString toneMapping(const StreamInfo &video)
{
    const auto tagged = [](const QString &tag, const char *otherwise) {
        return tag.isEmpty() || tag == QLatin1String("unknown") || tag == QLatin1String("reserved")
                   ? QString::fromLatin1(otherwise)
                   : tag;
    };
    return QStringLiteral("zscale=tin=%1:pin=%2:min=%3:t=linear:npl=203,format=gbrpf32le,"
                          "zscale=p=bt709,tonemap=mobius:param=0.8:desat=0:peak=4.926,"
                          "zscale=t=bt709:m=bt709:r=tv,format=yuv420p")
        .arg(video.transfer, tagged(video.primaries, "bt2020"), tagged(video.matrix, "bt2020nc"));
}

// MPEG-4 Part 2 in its Simple Profile, which every phone and TV that plays MPEG-4 plays (no
// B-frames). Each macroblock is coded the way that costs the fewest bits at the quantiser, not
// the way with the least error: about a quarter smaller at the same picture (bench/README.md).
// At coarser quantisers than the default's the cheapest way shows (0.1-0.2 dB): there rate and
// distortion decide together, for a fifth more CPU time on files that are small anyway.
QStringList mpeg4(const Job &job)
{
    const char *decision = job.quantiser.toInt() > 8 ? "rd" : "bits";
    return words("-c:v mpeg4 -mbd") << QString::fromLatin1(decision) << words("-q:v")
                                     << job.quantiser;
}

// The colours the output states are written into its colour box once it is complete
// (colours.h): the pass that starts before the probe has answered does not know them.
QStringList videoEncoding(const Job &job, const QString &filters)
{
    const StreamInfo *video = job.info.video();
    if (!video || !video->isHdr())
        return words("-vf") << filters << mpeg4(job);
    return words("-vf") << filters + QLatin1Char(',') + toneMapping(*video) << mpeg4(job);
}

// A conversion given one core decodes and encodes on one thread each: the engine's frame threads
// cost a fifth more CPU time, which side by side is time taken from the other files or parts.
// Before the input, the option sets the decoder's threads; after it, the encoder's.
QStringList oneThread(bool one)
{
    return one ? words("-threads 1") : QStringList();
}

QStringList audioEncoding(const Job &job)
{
    return words("-c:a aac -b:a") << job.bitrate;
}

// The file the user gets has its index first, so that it plays from a share or a web page
// before it has been read to the end, and a colour box for its colours; the parts and the sound
// are only read by the join.
enum class Written { Final, Intermediate };
QStringList engineEnd(const QString &outputPath, Written written = Written::Final)
{
    return words("-max_muxing_queue_size 4096 -progress pipe:1 -f mp4")
           << (written == Written::Final ? words("-movflags +faststart+write_colr")
                                         : QStringList())
           << enginePath(outputPath);
}

} // namespace

QString timeArgument(double seconds)
{
    return QString::number(std::floor(qMax(0.0, seconds) * 1e6) / 1e6, 'f', 6);
}

QStringList onePassBeforeProbe(const Job &job, const QString &output)
{
    return engineStart() << oneThread(job.oneThread) << words("-i") << enginePath(job.input)
                         << words("-map 0:V:0? -map 0:a?") << videoEncoding(job, evenSize(job))
                         << oneThread(job.oneThread) << audioEncoding(job)
                         << words("-map_metadata 0") << engineEnd(output);
}

QStringList onePassAsProbed(const Job &job, const QString &output)
{
    QStringList command = engineStart()
                          << oneThread(job.oneThread) << words("-i") << enginePath(job.input);
    if (const StreamInfo *video = job.info.video())
        command << words("-map") << mapOf(0, video->index) << videoEncoding(job, evenSize(job))
                << oneThread(job.oneThread);
    for (const StreamInfo &sound : job.info.audio())
        command << words("-map") << mapOf(0, sound.index);
    command << audioEncoding(job);
    for (const StreamInfo &subtitle : job.info.textSubtitles())
        command << words("-map") << mapOf(0, subtitle.index);
    return command << trackTitles(job.info.audio(), 'a')
                   << trackTitles(job.info.textSubtitles(), 's')
                   << words("-c:s mov_text -map_metadata 0") << engineEnd(output);
}

QStringList soundOnly(const Job &job, const QString &output)
{
    return engineStart() << words("-i") << enginePath(job.input) << words("-map 0:a")
                         << audioEncoding(job) << words("-vn -sn -dn")
                         << engineEnd(output, Written::Intermediate);
}

QStringList partCommand(const Job &job, const QList<Part> &parts, qsizetype index, Cut cut,
                        double firstFrame, const QString &output)
{
    const StreamInfo &video = *job.info.video();
    const Part &part = parts.at(index);
    const double frame = frameTime(video);
    QStringList command = engineStart();
    QString filters = evenSize(job);
    QStringList frameRateMode;
    if (cut == Cut::Seek) {
        // The seek lands on the part's own keyframe. The next part's keyframe must stay out of
        // this one: the end is taken inclusively, so it is put half a frame before it.
        if (part.start > 0)
            command << words("-ss") << timeArgument(part.start);
        if (part.end > 0)
            command << words("-to") << timeArgument(part.end - frame / 2);
    } else {
        // Decoding starts half a second before the keyframe before the part, so that every frame
        // it keeps can be decoded, open groups of pictures included, wherever the seek lands
        // (before that keyframe, in an index or by timestamps). The frames are kept by their own
        // timestamps, each in exactly one part. The first part is read as a one pass reads the
        // input, on the engine's timeline (which starts at timelineOrigin), so that it starts
        // as a one pass does, with the same frames made up to fill a late first picture; the
        // others keep the input's timeline for the choice, then start at zero, with no frame
        // made up or dropped.
        const double margin = 0.5;
        const double slack = frame / 4;
        const double origin = index > 0 ? 0.0 : timelineOrigin(job.info, firstFrame);
        QStringList keep;
        if (index > 0) {
            command << words("-copyts -ss") << timeArgument(part.decodeFrom - margin);
            keep << QStringLiteral("gte(t,%1)").arg(job.info.start + part.start - slack, 0, 'f', 6);
        }
        if (part.end > 0) {
            command << words("-to") << timeArgument(part.end + margin);
            keep << QStringLiteral("lt(t,%1)")
                        .arg(job.info.start + part.end - origin - slack, 0, 'f', 6);
        }
        filters = QStringLiteral("select='%1',").arg(keep.join(QLatin1Char('*')))
                  + (index > 0 ? QStringLiteral("setpts=PTS-STARTPTS,") : QString())
                  + evenSize(job);
        if (index > 0)
            frameRateMode << words("-fps_mode passthrough");
    }
    // One core a part, the parts side by side.
    return command << oneThread(true) << words("-i") << enginePath(job.input) << words("-map")
                   << mapOf(0, video.index) << videoEncoding(job, filters) << frameRateMode
                   << words("-threads 1 -an -sn -dn -map_metadata -1")
                   << engineEnd(output, Written::Intermediate);
}

QByteArray partList(const QStringList &partPaths)
{
    QByteArray list = "ffconcat version 1.0\n";
    for (const QString &path : partPaths)
        list += "file '" + QFile::encodeName(path) + "'\n";
    return list;
}

QStringList joinCommand(const Job &job, Cut cut, const QString &listPath, const QString &soundPath,
                        const QString &output)
{
    QStringList join = engineStart();
    // Select: the parts and the sound already stand on the one pass's timeline (sound that
    // starts late, as a WMA decoder's does, included); the input's own subtitles are moved onto
    // it as a one pass would.
    if (cut == Cut::Select)
        join << words("-copyts");
    join << words("-f concat -safe 0 -i") << listPath;
    int next = 1;
    const int soundInput = soundPath.isEmpty() ? -1 : next++;
    if (soundInput > 0)
        join << words("-i") << soundPath;
    const int originalInput = next;
    if (cut == Cut::Select)
        join << words("-itsoffset") << QStringLiteral("-") + timeArgument(job.info.start);
    join << words("-i") << enginePath(job.input) << words("-map 0:v");
    if (soundInput > 0)
        join << words("-map") << QStringLiteral("%1:a").arg(soundInput);
    for (const StreamInfo &subtitle : job.info.textSubtitles())
        join << words("-map") << mapOf(originalInput, subtitle.index);
    return join << trackTitles(job.info.audio(), 'a') << trackTitles(job.info.textSubtitles(), 's')
                << words("-c:v copy -c:a copy -c:s mov_text -map_metadata")
                << QString::number(originalInput) << engineEnd(output);
}

} // namespace encoder
