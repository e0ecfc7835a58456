// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/encodertoolfixture.h"

using namespace encodertest;

void EncoderToolFixture::initFixture()
{
    QVERIFY(QFileInfo(toolPath()).isExecutable());
    // Every conversion asks its plan of the helper beside the tool.
    QVERIFY(QFileInfo(testsupport::programDir() + QLatin1Char('/')
                      + QLatin1String(helpercontract::programName))
                .isExecutable());
    QVERIFY(sources.isValid());
    QVERIFY(slowEngine.isValid());
    // It waits for the test's go, or plays at the pace of playback where progress is the point.
    const QByteArray ffmpeg =
        QFile::encodeName(testsupport::systemProgram(QStringLiteral("ffmpeg")));
    QVERIFY(!testsupport::writeFakeTool(
                 slowEngine.path(),
                 "#!/bin/sh\necho $$ > \"$QUORVEL_TEST_ENGINE_PID\"\n"
                 "[ -n \"$QUORVEL_TEST_REAL_TIME\" ] && exec '"
                     + ffmpeg
                     + "' -re \"$@\"\n"
                       "while [ ! -e \"$QUORVEL_TEST_ENGINE_GO\" ]; do sleep 0.02; done\nexec '"
                     + ffmpeg + "' \"$@\"\n")
                 .isEmpty());
    QVERIFY(slowProbe.isValid());
    QVERIFY(writeScript(slowProbe.path(), QStringLiteral("ffprobe"),
                        "#!/bin/sh\necho $$ > \"$QUORVEL_TEST_PROBE_PID\"\nexec sleep 60\n"));
}

QString EncoderToolFixture::source(const QString &name)
{
    const QString path = sources.filePath(name);
    if (!QFileInfo::exists(path) && !makeSource(name))
        qWarning("could not make the test input %s", qPrintable(name));
    return path;
}

// Each input is made where a test first asks for it, so that a test run of a few functions makes
// only what they need.
bool EncoderToolFixture::makeSource(const QString &name)
{
    const QString path = sources.filePath(name);
    const auto clip = [&path](int seconds, bool withAudio = true,
                              const QString &size = QStringLiteral("64x48"),
                              const QStringList &extra = {}) {
        return testsupport::makeClip(path, seconds, withAudio, size, extra);
    };
    const auto write = [&path](const QByteArray &content) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    const auto joined = [&](const QStringList &pieces) {
        QByteArray content;
        for (const QString &piece : pieces)
            content += readFile(source(piece));
        return write(content);
    };
    // A second, named sound track, a subtitle track and the recording date, over a clip of
    // that many seconds.
    const auto namedTracks = [this](int seconds) {
        return QStringList{"-f",
                           "lavfi",
                           "-i",
                           QStringLiteral("sine=frequency=880:duration=%1").arg(seconds),
                           "-i",
                           source("subtitles.srt"),
                           "-map",
                           "0:v",
                           "-map",
                           "1:a",
                           "-map",
                           "2:a",
                           "-map",
                           "3:s",
                           "-metadata:s:a:0",
                           "language=eng",
                           "-metadata:s:a:0",
                           "title=Main",
                           "-metadata:s:a:1",
                           "language=deu",
                           "-metadata:s:a:1",
                           "title=Kommentar",
                           "-metadata:s:s:0",
                           "language=fra",
                           "-metadata",
                           "creation_time=2024-05-01T10:00:00Z"};
    };
    // Long enough to be split over two cores, parts of at least 8 s, and to be split once
    // trimmed.
    constexpr int longSeconds = 18;

    if (name == "clip.mkv" || name == "a.ts")
        return clip(2);
    if (name == "silent.mkv")
        return clip(2, false);
    if (name == "short.mkv")
        return clip(1, true, QStringLiteral("64x48"), {"-t", "0.5"});
    if (name == "odd.mkv")
        return clip(2, true, QStringLiteral("65x47"));
    if (name == "full.mp4")
        return clip(3, true, QStringLiteral("64x48"), {"-movflags", "+faststart"});
    if (name == "header.mp4")
        return writeCutCopy(source("full.mp4"), path, 0);
    if (name == "third.mp4")
        return writeCutCopy(source("full.mp4"), path, 1.0 / 3);
    // A transport stream whose timestamps jump ahead by half a minute: the engine closes the gap,
    // so less time comes out than the probe reads off the timestamps, and that is no fault.
    if (name == "b.ts")
        return clip(2, true, QStringLiteral("64x48"), {"-output_ts_offset", "30"});
    if (name == "jump.ts")
        return joined({"a.ts", "b.ts"});
    if (name == "cover.png")
        return runEngineCommand(
            {"-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", path});
    if (name == "subtitles.srt")
        return write("1\n00:00:00,000 --> 00:00:01,500\nHello\n");
    // Two sound tracks with their names and languages, a text subtitle, cover art (an image
    // attachment, which MP4 cannot take) and the file's own tags.
    if (name == "extras.mkv")
        return clip(2, true, QStringLiteral("64x48"),
                    namedTracks(2)
                        << QStringList{"-attach", source("cover.png"), "-metadata:s:t",
                                       "mimetype=image/png", "-metadata", "title=Holiday"});
    // Sound alone: in an AVI, and in an MP3 with cover art.
    if (name == "sound.avi")
        return runEngineCommand(
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "mp3", path});
    if (name == "song.mp3")
        return runEngineCommand({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-i",
                                 source("cover.png"), "-map", "0:a", "-map", "1:v", "-c:a", "mp3",
                                 "-c:v", "png", "-disposition:v", "attached_pic", path});
    if (name == "subtitles.mkv") {
        const QString text = sources.filePath(QStringLiteral("subtitles.srt"));
        QFile srt(text);
        return srt.open(QIODevice::WriteOnly) && srt.write("1\n00:00:00,000 --> 00:00:02,000\nHi\n")
               && (srt.close(), runEngineCommand({"-i", text, "-c:s", "srt", path}));
    }
    // Long enough to be split: keyframes every 10 s in Matroska, every 2 s with B-frames in MP4,
    // and a Matroska large enough that its sound is encoded while the probe still reads it.
    if (name == "long.mkv")
        return clip(longSeconds, true, QStringLiteral("160x120"), {"-g", "100"});
    if (name == "long.mp4")
        return clip(longSeconds, true, QStringLiteral("160x120"),
                    {"-c:v", "libx264", "-g", "50", "-bf", "2"});
    if (name == "long gop.mp4" || name == "long gop.mkv")
        return clip(
            longSeconds, true, QStringLiteral("160x120"),
            {"-c:v", "libx264", "-g", "60", "-keyint_min", "60", "-sc_threshold", "0", "-bf", "2"});
    // Trimmed without encoding again, as phone galleries trim: an edit list over the whole
    // stream, which still holds the frames before the cut that the first kept ones need.
    if (name == "trimmed.mp4")
        return runEngineCommand({"-ss", "1.3", "-i", source("long.mp4"), "-c", "copy", path});
    if (name == "trimmed both ends.mov")
        return runEngineCommand(
            {"-ss", "3.3", "-i", source("long.mp4"), "-t", "9", "-c", "copy", path});
    if (name == "large.mkv")
        return clip(longSeconds, true, QStringLiteral("320x240"),
                    namedTracks(longSeconds)
                        << QStringList{"-c:v", "rawvideo", "-pix_fmt", "yuv420p"})
               && QFileInfo(path).size() >= 16 * 1024 * 1024;
    // The containers without a keyframe index that users bring, as their makers write them:
    // MPEG-4 with B-frames and MP3 in AVI; WMV with WMA, whose sound starts late; MPEG-2 with
    // open groups of pictures and MP2 in a program stream; H.264 with B-frames and AC-3 in a
    // transport stream, its sound a little before its picture; H.264 and AAC in FLV.
    const QHash<QString, QStringList> unindexed{
        {"long.avi", {"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-c:a", "libmp3lame"}},
        {"long gop.avi",
         {"-c:v", "mpeg4", "-bf", "2", "-g", "65", "-sc_threshold", "1000000000", "-c:a",
          "libmp3lame"}},
        {"long.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}},
        {"long.mpg",
         {"-r", "25", "-c:v", "mpeg2video", "-bf", "2", "-g", "15", "-c:a", "mp2", "-f", "vob"}},
        {"long.ts", {"-c:v", "libx264", "-bf", "2", "-g", "30", "-c:a", "ac3"}},
        {"long.flv", {"-c:v", "libx264", "-g", "30", "-c:a", "aac"}}};
    // The transport stream's keyframes, 3 s apart after its start at 1.4 s, leave none near the
    // middle of 18 s within the search's reach; 20 s put one there.
    if (unindexed.contains(name))
        return clip(name == "long.ts" ? 20 : longSeconds, true, QStringLiteral("160x120"),
                    unindexed.value(name));
    // Transport streams joined from two recordings of 10 s: the second's timestamps jump 30 s
    // ahead, or start over.
    const QStringList h264{"-c:v", "libx264", "-g", "30", "-c:a", "ac3"};
    if (name == "first.ts")
        return clip(10, true, QStringLiteral("160x120"), h264);
    if (name == "later.ts")
        return clip(10, true, QStringLiteral("160x120"),
                    h264 + QStringList{"-output_ts_offset", "40"});
    if (name == "jumping.ts")
        return joined({"first.ts", "later.ts"});
    if (name == "repeating.ts")
        return joined({"first.ts", "first.ts"});
    // Colourful pictures, and the same brought to HDR as phones record it: 10-bit HEVC in
    // BT.2020, HLG or PQ, SDR white at the reference white of 203 nits (HLG at 75 %).
    if (name == "colours.mkv")
        return clip(3, true, QStringLiteral("160x120"));
    if (name == "long colours.mkv")
        return clip(longSeconds, true, QStringLiteral("160x120"), {"-g", "50"});
    const auto hdr = [&path, this](const QString &from, const QString &transfer) {
        return runEngineCommand(
            {"-i", source(from), "-vf",
             QStringLiteral("zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=%1:m=bt2020nc:"
                            "p=bt2020:r=tv:npl=203,format=yuv420p10le")
                 .arg(transfer),
             "-c:v", "libx265", "-x265-params", "log-level=error:keyint=50", "-tag:v", "hvc1",
             "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc",
             "-c:a", "aac", path});
    };
    // Colour bars (75 %) as users' files hold them: stating BT.709; stating nothing, below 720
    // lines and from 720; RGB at 720 lines, as a screen recording; VP8 in WebM stating BT.709; and
    // graded to HLG and PQ at the reference white, losslessly, so that only the tool's way changes
    // them.
    const auto bars = [&](const QString &size, const QStringList &encoding) {
        return runEngineCommand(QStringList{"-f", "lavfi", "-i",
                                            QStringLiteral("smptebars=size=%1:rate=10:duration=1")
                                                .arg(size)}
                                << encoding << path);
    };
    // An AVI as FFmpeg writes it when -shortest ends the picture with the sound: its header
    // counts one frame more than it holds.
    if (name == "counted one more.avi")
        return runEngineCommand({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=20",
                                 "-f", "lavfi", "-i", "sine=duration=18.3", "-shortest", "-c:v",
                                 "mpeg4", "-c:a", "libmp3lame", path});
    if (name == "bars.mkv")
        return bars("320x240", {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv444p", "-colorspace",
                                "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"});
    if (name == "bars sd.mp4")
        return bars("320x240", {"-c:v", "libx264", "-qp", "0"});
    if (name == "bars hd.mp4")
        return bars("1280x720", {"-c:v", "libx264", "-qp", "0"});
    if (name == "bars rgb.mkv")
        return bars("1280x720", {"-c:v", "ffv1", "-pix_fmt", "bgr0"});
    if (name == "bars.webm")
        return bars("320x240", {"-c:v", "libvpx", "-b:v", "4M", "-colorspace", "bt709",
                                "-color_primaries", "bt709", "-color_trc", "bt709"});
    const auto gradedBars = [&](const QString &transfer) {
        return runEngineCommand(
            {"-i", source("bars.mkv"), "-vf",
             QStringLiteral("zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=%1:m=bt2020nc:"
                            "p=bt2020:r=tv:npl=203,format=yuv420p10le")
                 .arg(transfer),
             "-c:v", "libx265", "-x265-params", "log-level=error:lossless=1", "-tag:v", "hvc1",
             "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc",
             path});
    };
    if (name == "bars hlg.mp4")
        return gradedBars("arib-std-b67");
    if (name == "bars pq.mp4")
        return gradedBars("smpte2084");
    if (name == "colours hlg.mp4")
        return hdr("colours.mkv", "arib-std-b67");
    if (name == "colours pq.mp4")
        return hdr("colours.mkv", "smpte2084");
    if (name == "long colours hlg.mp4")
        return hdr("long colours.mkv", "arib-std-b67");
    // An AVI whose header promises 150 frames (6 s) while its data ends after about 0.7 s.
    if (name == "whole.avi")
        return runEngineCommand(
            {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=6", "-c:v", "mpeg4", path});
    if (name == "cut.avi") {
        const QByteArray whole = readFile(source("whole.avi"));
        return !whole.isEmpty() && write(whole.left(whole.size() * 12 / 100));
    }
    if (name == "text.avi")
        return write("This is not a video.\n");
    if (name == "empty.avi")
        return write({});
    return name == "missing.avi"; // stays missing
}

QProcessEnvironment EncoderToolFixture::slowEngineEnvironment(const QString &enginePidFile,
                                                           const QString &probePidFile) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString path = slowEngine.path() + QLatin1Char(':') + environment.value("PATH");
    if (!probePidFile.isEmpty()) {
        path.prepend(slowProbe.path() + QLatin1Char(':'));
        environment.insert(QStringLiteral("QUORVEL_TEST_PROBE_PID"), probePidFile);
    }
    environment.insert(QStringLiteral("PATH"), path);
    environment.insert(QStringLiteral("QUORVEL_TEST_ENGINE_PID"), enginePidFile);
    environment.insert(QStringLiteral("QUORVEL_TEST_ENGINE_GO"), goFile(enginePidFile));
    return environment;
}

QString EncoderToolFixture::goFile(const QString &enginePidFile) const
{
    return slowEngine.filePath(QStringLiteral("go-%1").arg(qHash(enginePidFile)));
}

void EncoderToolFixture::letEngineGo(const QString &enginePidFile) const
{
    QFile go(goFile(enginePidFile));
    QVERIFY(go.open(QIODevice::WriteOnly));
}

bool EncoderToolFixture::startSlowConversion(QProcess &tool, const QTemporaryDir &folder,
                                          const QString &pidFile)
{
    if (!QFile::copy(source("full.mp4"), folder.filePath("input.mp4")))
        return false;
    tool.setProcessEnvironment(slowEngineEnvironment(pidFile));
    tool.start(toolPath(),
               conversionArguments(folder.filePath("input.mp4"), folder.filePath("out.mp4")));
    return QTest::qWaitFor([&] { return pidIn(pidFile) > 0; }, 20000);
}
