// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool as the program meets it: build/bin/ffmpeg over Debian's FFmpeg on small clips.
#include "platform/platform.h"
#include "platform/helpercontract.h"
#include "platform/toolcontract.h"
#include "tests/testsupport.h"

#include <QAbstractNativeEventFilter>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::readFile;

struct ToolRun
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

QString toolPath()
{
    return testsupport::programDir() + QStringLiteral("/ffmpeg");
}

ToolRun runTool(const QStringList &arguments, const QString &workingDirectory = {},
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess tool;
    tool.setWorkingDirectory(workingDirectory);
    tool.setProcessEnvironment(environment);
    tool.start(toolPath(), arguments);
    ToolRun run;
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
    }
    run.crashed = tool.exitStatus() != QProcess::NormalExit;
    run.exitCode = tool.exitCode();
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// The argument list the program builds from its template, one entry per token.
QStringList conversionArguments(const QString &input, const QString &output, int videoQuality = 50,
                                int audioQuality = 50)
{
    return {QStringLiteral("-i"),
            input,
            QStringLiteral("-vcodec"),
            QStringLiteral("mpeg4"),
            QStringLiteral("-aq"),
            QString::number(videoQuality),
            QStringLiteral("-acodec"),
            QStringLiteral("aac"),
            QStringLiteral("-strict"),
            QStringLiteral("experimental"),
            QStringLiteral("-aq"),
            QString::number(audioQuality),
            output};
}

QStringList folderContents(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What ffprobe says about a file: its format and streams.
QJsonObject describe(const QString &path)
{
    QProcess probe;
    probe.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=format_name,duration:stream=codec_type,codec_name,"
                                "width,height,bit_rate"),
                 QStringLiteral("-of"), QStringLiteral("json"), QStringLiteral("file:") + path});
    probe.waitForFinished(60000);
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// When each stream of a file starts and how long it lasts.
QJsonObject describeTimes(const QString &path)
{
    QProcess probe;
    probe.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=start_time,duration"), QStringLiteral("-of"),
                 QStringLiteral("json"), QStringLiteral("file:") + path});
    probe.waitForFinished(60000);
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// A file's tracks with their languages and names, and its own tags, one line each.
QStringList tracksAndTags(const QString &path)
{
    QProcess probe;
    probe.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                {"-v", "error", "-show_entries",
                 "stream=codec_type,codec_name:stream_tags=language,handler_name:format_tags="
                 "title,creation_time",
                 "-of", "compact", QStringLiteral("file:") + path});
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split('\n');
}

QJsonArray streamsOf(const QJsonObject &description)
{
    return description.value(QLatin1String("streams")).toArray();
}

QJsonObject streamOfType(const QJsonObject &description, const QString &type)
{
    for (const QJsonValue &stream : streamsOf(description)) {
        if (stream.toObject().value(QLatin1String("codec_type")).toString() == type)
            return stream.toObject();
    }
    return {};
}

qint64 bitRate(const QJsonObject &description, const QString &type)
{
    return streamOfType(description, type).value(QLatin1String("bit_rate")).toString().toLongLong();
}

using testsupport::isRunning;

// Cuts a copy of an MP4 whose index comes first: the header claims the whole duration.
bool writeCutCopy(const QString &from, const QString &to, double keptShareOfMedia)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    const qsizetype media = bytes.indexOf("mdat");
    if (media < 0)
        return false;
    QFile target(to);
    return target.open(QIODevice::WriteOnly)
           && target.write(
                  bytes.left(media + 16 + qsizetype((bytes.size() - media) * keptShareOfMedia)))
                  > 0;
}

// Runs Debian's ffmpeg to make a test input.
bool runEngineCommand(const QStringList &arguments)
{
    QProcess engine;
    engine.start(testsupport::systemProgram(QStringLiteral("ffmpeg")),
                 QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
    return engine.waitForFinished(120000) && engine.exitStatus() == QProcess::NormalExit
           && engine.exitCode() == 0;
}

// An executable shell script standing in for one of FFmpeg's programs.
bool writeScript(const QString &folder, const QString &name, const QByteArray &script)
{
    return !testsupport::writeScript(folder, name, script).isEmpty();
}

// A copy of the tool in folder, with the given stand-in for the helper beside it, or none, so
// that ffprobe answers every question.
QString toolBeside(const QString &folder, const QByteArray &helperScript = {})
{
    const QString copy = folder + QStringLiteral("/ffmpeg");
    bool ready = QFile::copy(toolPath(), copy);
    if (ready && !helperScript.isEmpty())
        ready = !testsupport::writeScript(folder, QLatin1String(helpercontract::programName),
                                          helperScript)
                     .isEmpty();
    if (!ready)
        qWarning("could not put a copy of the tool in %s", qPrintable(folder));
    return copy;
}

// The tool says which way it took, and why.
QProcessEnvironment verboseEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_ENCODER_VERBOSE"), QStringLiteral("1"));
    return environment;
}

qint64 pidIn(const QString &pidFile)
{
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

} // namespace

class TestEncoderTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void probe_data();
    void probe();
    void convert_data();
    void convert();
    void qualityOrdersSizesAndSetsEachStream();
    void failedConversionLeavesFolderUnchanged_data();
    void failedConversionLeavesFolderUnchanged();
    void inputGoneDuringItsParts();
    void stopSignalLeavesNothing_data();
    void stopSignalLeavesNothing();
    void keepsTracksSubtitlesAndTags();
    void partsMatchOnePass_data();
    void partsMatchOnePass();
    void planAskedOfTheHelper_data();
    void planAskedOfTheHelper();
    void joinedRecordingsConvertInOnePass_data();
    void joinedRecordingsConvertInOnePass();
    void trimmedClipsKeepWhatPlays_data();
    void trimmedClipsKeepWhatPlays();
    void coresGivenByTheProgram();
    void hdrComesOutAsSdr_data();
    void hdrComesOutAsSdr();
    void outputNameTakenMeanwhile();
    void replacesOnlyTheFileAskedAbout_data();
    void replacesOnlyTheFileAskedAbout();
    void othersFileIsNamedAsSuch();
    void privateFolderCannotBeRedirected();
    void stopRemovesPartAtOnce();
    void staleFoldersAreSwept();
    void writesOntoRemovableDrives_data();
    void writesOntoRemovableDrives();
    void toolsSideBySideInOneFolder();
    void outputFaultIsTheReason_data();
    void outputFaultIsTheReason();
    void engineDiesWithTool();
    void stalledEngineIsEnded_data();
    void stalledEngineIsEnded();
    void rejectingProbeEndsConversion();
    void keptProbeAnswer_data();
    void keptProbeAnswer();
    void progressReachesParentQueue();
    void wrongArgumentsGiveUsage_data();
    void wrongArgumentsGiveUsage();
    void engineMissing_data();
    void engineMissing();

private:
    // The test input of that name, made on first use.
    QString source(const QString &name);
    bool makeSource(const QString &name);
    // An environment whose ffmpeg writes its id to enginePidFile and then waits for the test's
    // go (letEngineGo), so that the test can act while a conversion is under way.
    // With a probePidFile, ffprobe too is slow: it writes its id there and never answers.
    QProcessEnvironment slowEngineEnvironment(const QString &enginePidFile,
                                              const QString &probePidFile = {}) const;
    // The slow engine waits until the test lets it go on.
    QString goFile(const QString &enginePidFile) const;
    void letEngineGo(const QString &enginePidFile) const;

    // Converts a copy of full.mp4 in folder to out.mp4 with the slow engine; true once the
    // engine runs.
    bool startSlowConversion(QProcess &tool, const QTemporaryDir &folder, const QString &pidFile);

    QTemporaryDir sources;
    QTemporaryDir slowEngine;
    QTemporaryDir slowProbe;
};

void TestEncoderTool::initTestCase()
{
    QVERIFY(QFileInfo(toolPath()).isExecutable());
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

QString TestEncoderTool::source(const QString &name)
{
    const QString path = sources.filePath(name);
    if (!QFileInfo::exists(path) && !makeSource(name))
        qWarning("could not make the test input %s", qPrintable(name));
    return path;
}

// Each input is made where a test first asks for it, so that a test run of a few functions makes
// only what they need.
bool TestEncoderTool::makeSource(const QString &name)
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
    // BT.2020, HLG or PQ, SDR white at 100 nits.
    if (name == "colours.mkv")
        return clip(3, true, QStringLiteral("160x120"));
    if (name == "long colours.mkv")
        return clip(longSeconds, true, QStringLiteral("160x120"), {"-g", "50"});
    const auto hdr = [&path, this](const QString &from, const QString &transfer) {
        return runEngineCommand(
            {"-i", source(from), "-vf",
             QStringLiteral("zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=%1:m=bt2020nc:"
                            "p=bt2020:r=tv:npl=100,format=yuv420p10le")
                 .arg(transfer),
             "-c:v", "libx265", "-x265-params", "log-level=error:keyint=50", "-tag:v", "hvc1",
             "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc",
             "-c:a", "aac", path});
    };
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

QProcessEnvironment TestEncoderTool::slowEngineEnvironment(const QString &enginePidFile,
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

QString TestEncoderTool::goFile(const QString &enginePidFile) const
{
    return slowEngine.filePath(QStringLiteral("go-%1").arg(qHash(enginePidFile)));
}

void TestEncoderTool::letEngineGo(const QString &enginePidFile) const
{
    QFile go(goFile(enginePidFile));
    QVERIFY(go.open(QIODevice::WriteOnly));
}

bool TestEncoderTool::startSlowConversion(QProcess &tool, const QTemporaryDir &folder,
                                          const QString &pidFile)
{
    if (!QFile::copy(source("full.mp4"), folder.filePath("input.mp4")))
        return false;
    tool.setProcessEnvironment(slowEngineEnvironment(pidFile));
    tool.start(toolPath(),
               conversionArguments(folder.filePath("input.mp4"), folder.filePath("out.mp4")));
    return QTest::qWaitFor([&] { return pidIn(pidFile) > 0; }, 20000);
}

void TestEncoderTool::probe_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("2 s clip") << "clip.mkv" << QByteArray("$2$\n");
    QTest::newRow("half-second clip counts as one") << "short.mkv" << QByteArray("$1$\n");
    QTest::newRow("video without audio") << "silent.mkv" << QByteArray("$2$\n");
    QTest::newRow("sound alone in an AVI") << "sound.avi" << QByteArray("$2$\n");
    QTest::newRow("MP3 with cover art") << "song.mp3" << QByteArray("$2$\n");
    QTest::newRow("text file named .avi") << "text.avi" << QByteArray();
    QTest::newRow("missing file") << "missing.avi" << QByteArray();
}

void TestEncoderTool::probe()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, output);
    const ToolRun run = runTool({QStringLiteral("-i"), source(input)});
    QCOMPARE(run.out, output);
    QCOMPARE(run.exitCode == 0, !output.isEmpty());
}

void TestEncoderTool::convert_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<bool>("relative"); // names relative to the working directory
    QTest::addColumn<bool>("hasAudio");
    QTest::addColumn<bool>("hasVideo");

    QTest::newRow("plain names") << "clip.mkv"
                                 << "clip.mkv"
                                 << "clip.mp4" << false << true << true;
    QTest::newRow("blanks and quotes") << "clip.mkv"
                                       << "my \"best\" clip's.mkv"
                                       << "my \"best\" clip's.mp4" << false << true << true;
    QTest::newRow("hashes and dollars") << "clip.mkv"
                                        << "a##b$1$.mkv"
                                        << "a##b$1$.mp4" << false << true << true;
    QTest::newRow("leading dash") << "clip.mkv"
                                  << "-clip.mkv"
                                  << "-clip.mp4" << true << true << true;
    QTest::newRow("colon and backslash") << "clip.mkv"
                                         << "c:\\clip.mkv"
                                         << "c:\\clip.mp4" << true << true << true;
    QTest::newRow("non-ASCII") << "clip.mkv" << QStringLiteral("Überraschung 映画.mkv")
                               << QStringLiteral("Überraschung 映画.mp4") << false << true << true;
    QTest::newRow("names without extension") << "clip.mkv"
                                             << "video"
                                             << "clip" << false << true << true;
    QTest::newRow("output named .mkv is still MP4") << "clip.mkv"
                                                    << "clip.mkv"
                                                    << "out.mkv" << false << true << true;
    QTest::newRow("video without audio") << "silent.mkv"
                                         << "silent.mkv"
                                         << "silent.mp4" << false << false << true;
    QTest::newRow("odd frame size") << "odd.mkv"
                                    << "odd.mkv"
                                    << "odd.mp4" << false << true << true;
    QTest::newRow("sound alone in an AVI") << "sound.avi"
                                           << "sound.avi"
                                           << "sound.mp4" << false << true << false;
    QTest::newRow("MP3 with cover art") << "song.mp3"
                                        << "song.mp3"
                                        << "song.mp4" << false << true << false;
    QTest::newRow("timestamp jump mended by the engine") << "jump.ts"
                                                         << "jump.ts"
                                                         << "jump.mp4" << false << true << true;
}

void TestEncoderTool::convert()
{
    QFETCH(QString, source);
    QFETCH(QString, inputName);
    QFETCH(QString, outputName);
    QFETCH(bool, relative);
    QFETCH(bool, hasAudio);
    QFETCH(bool, hasVideo);

    QTemporaryDir folder;
    QVERIFY(QFile::copy(this->source(source), folder.filePath(inputName)));
    const ToolRun run = runTool(
        relative ? conversionArguments(inputName, outputName)
                 : conversionArguments(folder.filePath(inputName), folder.filePath(outputName)),
        folder.path());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.out, QByteArray(toolcontract::successMarker) + '\n');

    QStringList expected{inputName, outputName};
    expected.sort();
    QCOMPARE(folderContents(folder.path()), expected); // nothing temporary left behind

    const QJsonObject result = describe(folder.filePath(outputName));
    const QJsonObject format = result.value(QLatin1String("format")).toObject();
    QVERIFY(format.value(QLatin1String("format_name")).toString().contains("mp4"));
    QVERIFY(format.value(QLatin1String("duration")).toString().toDouble() >= 1.5);
    QCOMPARE(streamsOf(result).size(), int(hasAudio) + int(hasVideo));
    const QJsonObject video = streamOfType(result, QStringLiteral("video"));
    QCOMPARE(video.isEmpty(), !hasVideo);
    if (hasVideo) {
        QCOMPARE(video.value(QLatin1String("codec_name")).toString(), QStringLiteral("mpeg4"));
        QCOMPARE(video.value(QLatin1String("width")).toInt() % 2, 0);
        QCOMPARE(video.value(QLatin1String("height")).toInt() % 2, 0);
    }
    if (hasAudio) {
        QCOMPARE(streamOfType(result, QStringLiteral("audio")).value("codec_name").toString(),
                 QStringLiteral("aac"));
    }
}

void TestEncoderTool::qualityOrdersSizesAndSetsEachStream()
{
    QTemporaryDir folder;
    const auto convertAt = [&](int video, int audio) {
        const QString output = folder.filePath(QStringLiteral("q%1-%2.mp4").arg(video).arg(audio));
        const ToolRun run = runTool(conversionArguments(source("clip.mkv"), output, video, audio));
        return run.out == QByteArray(toolcontract::successMarker) + '\n' ? output : QString();
    };
    const QString best = convertAt(99, 99);
    const QString middle = convertAt(50, 50);
    const QString smallest = convertAt(0, 0);
    QVERIFY(!best.isEmpty() && !middle.isEmpty() && !smallest.isEmpty());
    QVERIFY(QFileInfo(best).size() > QFileInfo(middle).size());
    QVERIFY(QFileInfo(middle).size() > QFileInfo(smallest).size());

    // The first quality belongs to the video, the second to the audio.
    const QJsonObject sharpVideo = describe(convertAt(99, 0));
    const QJsonObject richAudio = describe(convertAt(0, 99));
    QVERIFY(bitRate(sharpVideo, "video") > bitRate(richAudio, "video"));
    QVERIFY(bitRate(sharpVideo, "audio") < bitRate(richAudio, "audio"));
}

void TestEncoderTool::failedConversionLeavesFolderUnchanged_data()
{
    QTest::addColumn<QString>("source"); // empty: no input at all
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<bool>("outputExists");
    QTest::addColumn<QString>("reason"); // how the last line on standard error starts

    QTest::newRow("cut off after its header")
        << "header.mp4"
        << "out.mp4" << false << "the file ends after 0.0 s of 3.0 s: it was cut short";
    QTest::newRow("cut off after a third") << "third.mp4"
                                           << "out.mp4" << false << "the file ends after ";
    QTest::newRow("text file named .avi")
        << "text.avi"
        << "out.mp4" << false
        << "not a video file, or damaged (Invalid data found when processing input)";
    QTest::newRow("subtitles alone")
        << "subtitles.mkv"
        << "out.mp4" << false << "the file holds neither picture nor sound";
    QTest::newRow("empty input") << "empty.avi"
                                 << "out.mp4" << false << "the file is empty";
    // A link to a device: its size reads 0, but it is no empty file.
    QTest::newRow("device named .mp4")
        << "/dev/null"
        << "out.mp4" << false << "not a video file: it is a device or another special file";
    QTest::newRow("missing input") << QString() << "out.mp4" << false
                                   << "the file is gone: it was moved or deleted (No such file";
    QTest::newRow("output exists already") << "clip.mkv"
                                           << "out.mp4" << true << "out.mp4 exists already";
    QTest::newRow("output folder missing") << "clip.mkv"
                                           << "missing/out.mp4" << false << "the output folder ";
    QTest::newRow("name too long")
        << "clip.mkv" << QString(252, 'n') + ".mp4" << false << "name too long";
    QTest::newRow("AVI whose data ends early") << "cut.avi"
                                               << "out.mp4" << false << "the file ends after ";
}

void TestEncoderTool::failedConversionLeavesFolderUnchanged()
{
    QFETCH(QString, source);
    QFETCH(QString, outputName);
    QFETCH(bool, outputExists);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("input"));
    if (source.startsWith(QLatin1Char('/')))
        QVERIFY(QFile::link(source, input));
    else if (!source.isEmpty())
        QVERIFY(QFile::copy(this->source(source), input));
    const QByteArray userFile("the user's own file\n");
    if (outputExists) {
        QFile existing(folder.filePath(outputName));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(userFile);
    }
    const QStringList before = folderContents(folder.path());

    const ToolRun run = runTool(conversionArguments(input, folder.filePath(outputName)));
    QVERIFY(!run.out.contains(toolcontract::successMarker));
    QVERIFY(run.exitCode != 0);
    // The program shows the last line, without the tool's name, as the reason.
    const QByteArray last = run.err.trimmed().split('\n').last();
    QVERIFY2(last.startsWith("ffmpeg (quorvel encoder): " + reason.toUtf8()), run.err.constData());
    QCOMPARE(folderContents(folder.path()), before);
    if (outputExists) {
        QFile existing(folder.filePath(outputName));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), userFile);
    }
}

// An input deleted once its parts have started: the reason says it is gone, and no second pass
// is tried on a file that is not there. The deletion comes through a stand-in engine, which
// removes the input as the first part starts and then runs the real one.
void TestEncoderTool::inputGoneDuringItsParts()
{
    if (QThread::idealThreadCount() < 2)
        QSKIP("needs parts side by side");
    QTemporaryDir folder;
    const QString input = folder.filePath("input.mkv");
    QVERIFY(QFile::copy(source("long.mkv"), input));
    QTemporaryDir engines;
    QVERIFY(
        writeScript(engines.path(), QStringLiteral("ffmpeg"),
                    "#!/bin/sh\nfor a; do case \"$a\" in -ss|-to)\n"
                    "  mkdir \"$QUORVEL_TEST_MARK\" 2>/dev/null && rm -f \"$QUORVEL_TEST_INPUT\";;"
                    "\nesac; done\nexec '"
                        + QFile::encodeName(testsupport::systemProgram("ffmpeg")) + "' \"$@\"\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    testsupport::putFirstOnPath(environment, engines.path());
    environment.insert("QUORVEL_TEST_MARK", engines.filePath("deleted"));
    environment.insert("QUORVEL_TEST_INPUT", input);
    environment.insert("QUORVEL_ENCODER_VERBOSE", "1");

    const ToolRun run =
        runTool(conversionArguments(input, folder.filePath("out.mp4")), {}, environment);
    QVERIFY2(QFileInfo::exists(engines.filePath("deleted")), run.err.constData());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.trimmed().split('\n').last().startsWith(
                 "ffmpeg (quorvel encoder): the file is gone: it was moved or deleted"),
             run.err.constData());
    const qsizetype parts = run.err.indexOf("converting in ");
    QVERIFY2(parts >= 0 && run.err.indexOf("converting in one pass", parts + 1) < 0,
             run.err.constData());
    QCOMPARE(folderContents(folder.path()), QStringList());
}

void TestEncoderTool::stopSignalLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("probing"); // who probes for ever; else the engine encodes
    QTest::newRow("SIGTERM while encoding") << int(SIGTERM) << "";
    QTest::newRow("SIGINT while encoding") << int(SIGINT) << "";
    QTest::newRow("SIGHUP while encoding") << int(SIGHUP) << "";
    QTest::newRow("SIGTERM while ffprobe probes") << int(SIGTERM) << "ffprobe";
    QTest::newRow("SIGTERM while the helper probes") << int(SIGTERM) << "helper";
}

void TestEncoderTool::stopSignalLeavesNothing()
{
    QFETCH(int, signal);
    QFETCH(QString, probing);
    QTemporaryDir folder;
    QVERIFY(QFile::copy(source("full.mp4"), folder.filePath("input.mp4")));
    const QString pidFile = folder.filePath(probing.isEmpty() ? "engine.pid" : "probe.pid");
    // The helper beside a copy of the tool; ffprobe for a copy without one.
    QTemporaryDir programFolder;
    const QString program =
        probing.isEmpty()
            ? toolPath()
            : toolBeside(programFolder.path(),
                         probing == "helper" ? "#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile)
                                                   + "'\nexec sleep 60\n"
                                             : QByteArray());

    QProcess tool;
    tool.setProcessEnvironment(
        probing.isEmpty() ? slowEngineEnvironment(pidFile)
                          : slowEngineEnvironment(slowEngine.filePath("unused.pid"), pidFile));
    tool.start(program,
               conversionArguments(folder.filePath("input.mp4"), folder.filePath("out.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(pidIn(pidFile) > 0, 20000);
    const qint64 engine = pidIn(pidFile);
    QVERIFY(isRunning(engine));

    ::kill(pid_t(tool.processId()), signal);
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 128 + signal);
    QVERIFY(!tool.readAllStandardOutput().contains(toolcontract::successMarker));
    QFile::remove(pidFile);
    QCOMPARE(folderContents(folder.path()), QStringList{"input.mp4"});
    QVERIFY(!isRunning(engine)); // gone, not left a zombie: the tool reaped it
}

// Every sound track with its language and name, text subtitles, the file's own tags.
void TestEncoderTool::keepsTracksSubtitlesAndTags()
{
    QTemporaryDir folder;
    const QString output = folder.filePath("extras.mp4");
    const ToolRun run = runTool(conversionArguments(source("extras.mkv"), output));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(tracksAndTags(output),
             (QStringList{
                 "stream|codec_name=mpeg4|codec_type=video|tag:language=und|"
                 "tag:handler_name=VideoHandler",
                 "stream|codec_name=aac|codec_type=audio|tag:language=eng|tag:handler_name=Main",
                 "stream|codec_name=aac|codec_type=audio|tag:language=deu|"
                 "tag:handler_name=Kommentar",
                 "stream|codec_name=mov_text|codec_type=subtitle|tag:language=fra|"
                 "tag:handler_name=SubtitleHandler",
                 "format|tag:creation_time=2024-05-01T10:00:00.000000Z|tag:title=Holiday"}));
}

void TestEncoderTool::partsMatchOnePass_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("Matroska, keyframes every 10 s") << "long.mkv";
    QTest::newRow("MP4 with B-frames, keyframes every 2 s") << "long.mp4";
    QTest::newRow("large Matroska, named tracks and subtitles") << "large.mkv";
    QTest::newRow("AVI, MPEG-4 with B-frames") << "long.avi";
    // Further apart than the tool decodes back from: the parts start at a keyframe.
    QTest::newRow("AVI, keyframes 6.5 s apart, as Xvid writes them") << "long gop.avi";
    // None near the middle: the engine decodes from the one before, the part starts at 9 s.
    QTest::newRow("MP4, keyframes 6 s apart") << "long gop.mp4";
    QTest::newRow("Matroska, keyframes 6 s apart") << "long gop.mkv";
    QTest::newRow("WMV, sound starting late") << "long.wmv";
    QTest::newRow("MPEG program stream, open groups of pictures") << "long.mpg";
    QTest::newRow("MPEG transport stream, H.264 with B-frames") << "long.ts";
    QTest::newRow("FLV") << "long.flv";
}

// On two cores a long input is encoded in parts; the result is the same video as one pass.
void TestEncoderTool::partsMatchOnePass()
{
    QFETCH(QString, input);
    QTemporaryDir folder;
    QProcessEnvironment environment = verboseEnvironment();
    // Bound to one core, the tool converts in one pass: the reference, made beside the parts.
    QProcess single;
    single.setProcessEnvironment(environment);
    single.start(QStringLiteral("taskset"),
                 QStringList{"-c", "0", toolPath()}
                     + conversionArguments(source(input), folder.filePath("one.mp4")));
    const ToolRun parts =
        runTool(conversionArguments(source(input), folder.filePath("parts.mp4")), {}, environment);
    QVERIFY(single.waitForFinished(120000));
    QVERIFY2(parts.exitCode == 0, parts.err.constData());
    QVERIFY2(parts.err.contains("converting in 2 parts"), parts.err.constData());
    // Kept as joined, not converted again in one pass.
    QVERIFY2(!parts.err.contains("one pass"), parts.err.constData());
    QVERIFY2(single.readAllStandardError().contains("one pass: one core"), "not one pass");
    QCOMPARE(single.exitCode(), 0);

    // Every frame at the same time, within one tick of the track's time scale.
    const auto frameTimes = [](const QString &path, QString *timeBase) {
        QProcess probe;
        probe.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                    {"-v", "error", "-select_streams", "v:0", "-show_entries",
                     "stream=time_base:packet=pts", "-of", "csv=p=0", path});
        probe.waitForFinished(60000);
        QList<qint64> times;
        const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
        for (const QByteArray &line : lines) {
            if (line.contains('/'))
                *timeBase = QString::fromLatin1(line.trimmed());
            else
                times << line.trimmed().toLongLong();
        }
        std::sort(times.begin(), times.end());
        return times;
    };
    QString partsBase;
    QString oneBase;
    const QList<qint64> fromParts = frameTimes(folder.filePath("parts.mp4"), &partsBase);
    const QList<qint64> fromOne = frameTimes(folder.filePath("one.mp4"), &oneBase);
    QCOMPARE(partsBase, oneBase);
    QCOMPARE(fromParts.size(), fromOne.size());
    QVERIFY(fromOne.size() >= 16 * 10);
    for (qsizetype i = 0; i < fromOne.size(); ++i)
        QVERIFY2(std::abs(fromParts.at(i) - fromOne.at(i)) <= 1,
                 qPrintable(QStringLiteral("frame %1: %2 against %3")
                                .arg(i)
                                .arg(fromParts.at(i))
                                .arg(fromOne.at(i))));

    // Every frame the same picture: a frame out of place scores about 23 dB against its
    // neighbour; the same picture, encoded in parts and in one pass, over 35.
    QProcess compare;
    compare.start(testsupport::systemProgram(QStringLiteral("ffmpeg")),
                  {"-nostdin", "-i", folder.filePath("parts.mp4"), "-i", folder.filePath("one.mp4"),
                   "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"});
    QVERIFY(compare.waitForFinished(60000));
    const QByteArray scores = compare.readAllStandardError();
    const qsizetype lowest = scores.indexOf(" min:");
    QVERIFY2(lowest > 0, scores.constData());
    const QByteArray worst = scores.mid(lowest + 5, scores.indexOf(' ', lowest + 5) - lowest - 5);
    QVERIFY2(worst == "inf" || worst.toDouble() >= 30, worst.constData());

    // The same tracks, names and tags, each starting and ending where the one pass's does; the
    // same quality: about the same size.
    QCOMPARE(tracksAndTags(folder.filePath("parts.mp4")),
             tracksAndTags(folder.filePath("one.mp4")));
    const QJsonArray partsStreams = streamsOf(describeTimes(folder.filePath("parts.mp4")));
    const QJsonArray oneStreams = streamsOf(describeTimes(folder.filePath("one.mp4")));
    QCOMPARE(partsStreams.size(), oneStreams.size());
    for (qsizetype i = 0; i < oneStreams.size(); ++i) {
        for (const char *key : {"start_time", "duration"}) {
            const double fromParts = partsStreams.at(i)[key].toString().toDouble();
            const double fromOne = oneStreams.at(i)[key].toString().toDouble();
            QVERIFY2(std::abs(fromParts - fromOne) <= 0.05,
                     qPrintable(QStringLiteral("stream %1 %2: %3 against %4")
                                    .arg(i)
                                    .arg(key)
                                    .arg(fromParts)
                                    .arg(fromOne)));
        }
    }
    const qint64 partsSize = QFileInfo(folder.filePath("parts.mp4")).size();
    const qint64 oneSize = QFileInfo(folder.filePath("one.mp4")).size();
    QVERIFY2(std::abs(partsSize - oneSize) < oneSize / 20,
             qPrintable(QStringLiteral("%1 against %2 bytes").arg(partsSize).arg(oneSize)));
    QCOMPARE(folderContents(folder.path()), (QStringList{"one.mp4", "parts.mp4"}));
}

void TestEncoderTool::joinedRecordingsConvertInOnePass_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("timestamps jump") << "jumping.ts";
    QTest::newRow("timestamps start over") << "repeating.ts";
}

// Timestamps that jump or repeat leave no safe place to cut: one pass, every frame kept.
void TestEncoderTool::joinedRecordingsConvertInOnePass()
{
    QFETCH(QString, input);
    QTemporaryDir folder;
    QProcessEnvironment environment = verboseEnvironment();
    const QString output = folder.filePath("out.mp4");
    const ToolRun run = runTool(conversionArguments(source(input), output), {}, environment);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.contains("converting in one pass"), run.err.constData());
    QProcess count;
    count.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=nb_read_frames", "-of", "csv=p=0", output});
    QVERIFY(count.waitForFinished(60000));
    QCOMPARE(count.readAllStandardOutput().trimmed(), QByteArray("200"));
}

void TestEncoderTool::planAskedOfTheHelper_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("helper");  // the stand-in beside the tool; HELPER: the real one
    QTest::addColumn<bool>("ffprobePlans");  // ffprobe answers the plan's questions
    QTest::addColumn<QByteArray>("failure"); // empty: converted in parts

    const QByteArray relay = "#!/bin/sh\nexec HELPER \"$@\"\n";
    QTest::newRow("the helper reads an index") << "long.mp4" << relay << false << QByteArray();
    QTest::newRow("the helper decodes keyframes") << "long.ts" << relay << false << QByteArray();
    QTest::newRow("the helper cannot tell")
        << "long.mp4" << QByteArray("#!/bin/sh\necho 'streams -'\n") << true << QByteArray();
    QTest::newRow("the helper crashes")
        << "long.mp4" << QByteArray("#!/bin/sh\nkill -SEGV $$\n") << true << QByteArray();
    // Its first line alone: the streams; the keyframe search meets its end.
    QTest::newRow("the helper ends after the streams")
        << "long.ts" << QByteArray("#!/bin/sh\nHELPER \"$@\" | head -n 1\n") << true
        << QByteArray();
    // As on a network share that stopped answering.
    QTest::newRow("the helper hangs") << "long.mp4" << QByteArray("#!/bin/sh\nexec sleep 60\n")
                                      << false << QByteArray("the file gave nothing to read");
}

// The plan's questions (the streams, the keyframes) go to the helper beside the tool, one process
// for all; where it cannot tell, ffprobe answers them, and the parts come out the same.
void TestEncoderTool::planAskedOfTheHelper()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, helper);
    QFETCH(bool, ffprobePlans);
    QFETCH(QByteArray, failure);

    QTemporaryDir fakes;
    const QString log = fakes.filePath("ffprobe.log");
    QVERIFY(writeScript(fakes.path(), QStringLiteral("ffprobe"),
                        "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(log) + "'\nexec '"
                            + QFile::encodeName(testsupport::systemProgram("ffprobe"))
                            + "' \"$@\"\n"));
    QProcessEnvironment environment = verboseEnvironment();
    testsupport::putFirstOnPath(environment, fakes.path());
    // No answer kept from adding: the tool plans on its own.
    QTemporaryDir runtime;
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QUORVEL_STALL_LIMIT_MS", "2000");
    QTemporaryDir programFolder;
    const QString program = toolBeside(
        programFolder.path(),
        helper.replace("HELPER",
                       "'"
                           + QFile::encodeName(testsupport::programDir() + QLatin1Char('/')
                                               + QLatin1String(helpercontract::programName))
                           + "'"));
    QTemporaryDir folder;

    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, conversionArguments(source(input), folder.filePath("out.mp4")));
    QVERIFY(tool.waitForFinished(120000));
    const QByteArray errors = tool.readAllStandardError();
    if (failure.isEmpty()) {
        QVERIFY2(tool.exitCode() == 0, errors.constData());
        QVERIFY2(errors.contains("converting in 2 parts"), errors.constData());
        QVERIFY2(errors.contains("joined"), errors.constData()); // kept, not done again
        QVERIFY2(!errors.contains("one pass"), errors.constData());
    } else {
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY2(errors.contains(failure), errors.constData());
        QCOMPARE(folderContents(folder.path()), QStringList());
    }
    // The frame count of a transport stream is ffprobe's all the same, beside the parts.
    const QByteArray asked = readFile(log);
    QCOMPARE(asked.contains("format=") || asked.contains("read_intervals"), ffprobePlans);
}

void TestEncoderTool::trimmedClipsKeepWhatPlays_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("cores");
    QTest::addColumn<QString>("way");
    QTest::newRow("MP4 trimmed at the start, in parts") << "trimmed.mp4"
                                                        << ""
                                                        << "converting in 2 parts";
    QTest::newRow("MP4 trimmed at the start, one core") << "trimmed.mp4"
                                                        << "1"
                                                        << "converting in one pass";
    QTest::newRow("MOV trimmed at both ends") << "trimmed both ends.mov"
                                              << ""
                                              << "converting in one pass";
}

// The length is what playback gives, not the frames the file holds for decoding: a trimmed clip
// converts whole, with the frames the engine's own single pass gives.
void TestEncoderTool::trimmedClipsKeepWhatPlays()
{
    QFETCH(QString, input);
    QFETCH(QString, cores);
    QFETCH(QString, way);
    QTemporaryDir folder;
    QProcessEnvironment environment = verboseEnvironment();
    if (!cores.isEmpty())
        environment.insert(toolcontract::coresVariable, cores);
    const QString output = folder.filePath("out.mp4");
    const ToolRun run = runTool(conversionArguments(source(input), output), {}, environment);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.contains(way.toLatin1()), run.err.constData());

    const QString single = folder.filePath("single.mp4");
    QVERIFY(runEngineCommand({"-i", source(input), "-c:v", "mpeg4", "-c:a", "aac", single}));
    const auto frames = [](const QString &path) {
        QProcess count;
        count.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                    {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                     "stream=nb_read_frames", "-of", "csv=p=0", path});
        count.waitForFinished(60000);
        return count.readAllStandardOutput().trimmed().toInt();
    };
    QVERIFY(frames(single) >= 80);
    QCOMPARE(frames(output), frames(single));
}

void TestEncoderTool::hdrComesOutAsSdr_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("original"); // the SDR picture it was made from
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("colours"); // the output's tags: primaries, transfer, matrix

    QTest::newRow("SDR, as it was") << "colours.mkv"
                                    << "colours.mkv"
                                    << "one pass"
                                    << "unknown,unknown,unknown";
    QTest::newRow("HLG") << "colours hlg.mp4"
                         << "colours.mkv"
                         << "one pass"
                         << "bt709,bt709,bt709";
    QTest::newRow("PQ") << "colours pq.mp4"
                        << "colours.mkv"
                        << "one pass"
                        << "bt709,bt709,bt709";
    QTest::newRow("HLG in parts") << "long colours hlg.mp4"
                                  << "long colours.mkv"
                                  << "converting in 2 parts"
                                  << "bt709,bt709,bt709";
}

// Phones record HLG or PQ in 10 bits; MPEG-4 players show that washed out. The tool brings it to
// SDR BT.709 in 8 bits, tagged as such, with the brightness and the colours of the SDR picture the
// test made it from; SDR stays as it was. In parts it matches the one pass frame for frame.
void TestEncoderTool::hdrComesOutAsSdr()
{
    QFETCH(QString, input);
    QFETCH(QString, original);
    QFETCH(QString, way);
    QFETCH(QString, colours);
    QTemporaryDir folder;
    const QString output = folder.filePath("out.mp4");
    const ToolRun run =
        runTool(conversionArguments(source(input), output), {}, verboseEnvironment());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.contains(way.toLatin1()), run.err.constData());

    const auto probe = [](const QString &path, const QString &entries) {
        QProcess ffprobe;
        ffprobe.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                      {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                       entries, "-of", "csv=p=0", path});
        ffprobe.waitForFinished(60000);
        return QString::fromLatin1(ffprobe.readAllStandardOutput().trimmed());
    };
    QCOMPARE(probe(output, "stream=pix_fmt,color_primaries,color_transfer,color_space"),
             "yuv420p," + colours);
    // Mean brightness and saturation, each frame's averaged.
    const auto looks = [](const QString &path) {
        QProcess engine;
        engine.start(testsupport::systemProgram(QStringLiteral("ffmpeg")),
                     {"-v", "error", "-i", path, "-vf",
                      "format=yuv420p,signalstats,metadata=print:file=-", "-f", "null", "-"});
        engine.waitForFinished(60000);
        double brightness = 0;
        double saturation = 0;
        int frames = 0;
        for (const QByteArray &line : engine.readAllStandardOutput().split('\n')) {
            if (line.contains("lavfi.signalstats.YAVG=")) {
                brightness += line.split('=').last().toDouble();
                ++frames;
            } else if (line.contains("lavfi.signalstats.SATAVG=")) {
                saturation += line.split('=').last().toDouble();
            }
        }
        return QPair<double, double>(brightness / qMax(frames, 1), saturation / qMax(frames, 1));
    };
    const auto [brightness, saturation] = looks(output);
    const auto [originalBrightness, originalSaturation] = looks(source(original));
    const QByteArray figures = QStringLiteral("brightness %1 against %2, saturation %3 against %4")
                                   .arg(brightness)
                                   .arg(originalBrightness)
                                   .arg(saturation)
                                   .arg(originalSaturation)
                                   .toLatin1();
    // The way there and back through 10-bit HEVC at this size costs a little of both; untouched,
    // HLG keeps about 40 % of the saturation and PQ about 20 %.
    QVERIFY2(std::abs(brightness - originalBrightness) <= 0.08 * originalBrightness,
             figures.constData());
    QVERIFY2(saturation >= 0.8 * originalSaturation, figures.constData());

    if (way.contains("parts")) {
        QProcessEnvironment oneCore = verboseEnvironment();
        oneCore.insert(toolcontract::coresVariable, QStringLiteral("1"));
        const QString single = folder.filePath("single.mp4");
        const ToolRun one = runTool(conversionArguments(source(input), single), {}, oneCore);
        QVERIFY2(one.exitCode == 0, one.err.constData());
        QCOMPARE(probe(output, "stream=nb_read_frames"), probe(single, "stream=nb_read_frames"));
        // Encoded in two pieces, the pictures differ only as much as their encoding does.
        const auto [singleBrightness, singleSaturation] = looks(single);
        QVERIFY(std::abs(brightness - singleBrightness) <= 0.01 * singleBrightness);
        QVERIFY(std::abs(saturation - singleSaturation) <= 0.01 * singleSaturation);
    }
}

// Where the program runs files side by side it gives each tool its cores: one core, one pass.
void TestEncoderTool::coresGivenByTheProgram()
{
    QTemporaryDir folder;
    QProcessEnvironment environment = verboseEnvironment();
    environment.insert(toolcontract::coresVariable, QStringLiteral("1"));
    const ToolRun run = runTool(conversionArguments(source("long.mkv"), folder.filePath("out.mp4")),
                                {}, environment);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.contains("converting in one pass: one core"), run.err.constData());
}

// A symlink planted at the output name while the engine works: nothing is written through it.
void TestEncoderTool::outputNameTakenMeanwhile()
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("precious.mp4");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious");
    file.close();
    QTemporaryDir folder;
    const QString pidFile = folder.filePath("engine.pid");
    QProcess tool;
    QVERIFY(startSlowConversion(tool, folder, pidFile));
    QVERIFY(QFile::link(victim, folder.filePath("out.mp4")));
    letEngineGo(pidFile);
    QVERIFY(tool.waitForFinished(60000));

    QCOMPARE(tool.exitCode(), 1);
    QVERIFY(tool.readAllStandardError().trimmed().endsWith("out.mp4 exists already; it is not "
                                                           "replaced"));
    QCOMPARE(QFileInfo(folder.filePath("out.mp4")).symLinkTarget(), victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious"));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"precious.mp4"});
    QFile::remove(pidFile);
    QCOMPARE(folderContents(folder.path()), (QStringList{"input.mp4", "out.mp4"}));
}

void TestEncoderTool::replacesOnlyTheFileAskedAbout_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens at the output's name while it converts
    QTest::addColumn<bool>("replaced");

    QTest::addColumn<QString>("reason");

    const QString exists = "out.mp4 exists already; it is not replaced";
    const QString changed = "out.mp4 changed after you were asked about it; it is kept";
    QTest::newRow("old file left as it was") << "" << true << "";
    QTest::newRow("old file deleted") << "delete" << true << "";
    QTest::newRow("another file put there") << "file" << false << exists;
    QTest::newRow("symlink put there") << "symlink" << false << exists;
    QTest::newRow("old file rewritten in place") << "rewrite" << false << changed;
    // The new file may get the old one's inode: kept all the same, for one reason or the other.
    QTest::newRow("old file deleted, a new one written at its name")
        << "recreate" << false << exists + "|" + changed;
}

// The program names the file the user agreed to replace. It stays at its name, untouched, until
// the complete new file takes its place in one step; anything else put there is left alone.
void TestEncoderTool::replacesOnlyTheFileAskedAbout()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, replaced);
    QFETCH(QString, reason);

    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("precious.mp4");
    QVERIFY(writeScript(elsewhere.path(), "precious.mp4", "precious"));
    QTemporaryDir folder;
    const QString output = folder.filePath("out.mp4");
    QVERIFY(writeScript(folder.path(), "out.mp4", "old"));
    const QByteArray identity = platform::fileIdentity(output);
    QVERIFY(!identity.isEmpty());

    QVERIFY(QFile::copy(source("full.mp4"), folder.filePath("input.mp4")));
    const QString pidFile = folder.filePath("engine.pid");
    QProcessEnvironment environment = slowEngineEnvironment(pidFile);
    environment.insert(toolcontract::replaceableVariable, QString::fromLatin1(identity));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(toolPath(), conversionArguments(folder.filePath("input.mp4"), output));
    QTRY_VERIFY_WITH_TIMEOUT(pidIn(pidFile) > 0, 20000);
    QCOMPARE(readFile(output), QByteArray("old"));

    // Made beside it first and renamed over it, so that the old inode cannot be reused.
    const QString beside = folder.filePath("beside");
    if (meanwhile == "delete") {
        QVERIFY(QFile::remove(output));
    } else if (meanwhile == "file") {
        QVERIFY(writeScript(folder.path(), "beside", "another"));
        QCOMPARE(::rename(QFile::encodeName(beside), QFile::encodeName(output)), 0);
    } else if (meanwhile == "symlink") {
        QVERIFY(QFile::link(victim, beside));
        QCOMPARE(::rename(QFile::encodeName(beside), QFile::encodeName(output)), 0);
    } else if (meanwhile == "rewrite") {
        QFile rewritten(output);
        QVERIFY(rewritten.open(QIODevice::ReadWrite));
        QCOMPARE(rewritten.write("new"), 3);
    } else if (meanwhile == "recreate") {
        QVERIFY(QFile::remove(output));
        QVERIFY(writeScript(folder.path(), "out.mp4", "another"));
    }
    letEngineGo(pidFile);
    QVERIFY(tool.waitForFinished(60000));
    const QByteArray errors = tool.readAllStandardError();
    QFile::remove(pidFile);

    QCOMPARE(readFile(victim), QByteArray("precious"));
    QCOMPARE(folderContents(folder.path()), (QStringList{"input.mp4", "out.mp4"}));
    if (replaced) {
        QVERIFY2(tool.exitCode() == 0, errors.constData());
        QCOMPARE(streamsOf(describe(output)).size(), 2);
        return;
    }
    QCOMPARE(tool.exitCode(), 1);
    const QByteArray lastLine = errors.trimmed().split('\n').last();
    QVERIFY2(
        reason.split('|').contains(QString::fromUtf8(lastLine).remove(toolcontract::reasonPrefix)),
        errors.constData());
    if (meanwhile == "symlink")
        QCOMPARE(QFileInfo(output).symLinkTarget(), victim);
    else
        QCOMPARE(readFile(output), QByteArray(meanwhile == "rewrite" ? "new" : "another"));
}

// In a shared folder (sticky, as /tmp) only its owner may replace a file: agreed or not, another
// user's file stays, and the reason says whose it is.
void TestEncoderTool::othersFileIsNamedAsSuch()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to run the tool as another user");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv is not installed");
    QTemporaryDir folder;
    QCOMPARE(::chmod(QFile::encodeName(folder.path()), 01777), 0);
    const QString input = folder.filePath("input.mkv");
    QVERIFY(QFile::copy(source("clip.mkv"), input));
    const QString output = folder.filePath("out.mp4");
    QVERIFY(writeScript(folder.path(), "out.mp4", "root's"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert(toolcontract::replaceableVariable,
                       QString::fromLatin1(platform::fileIdentity(output)));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(setpriv, QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", toolPath()}
                            + conversionArguments(input, output));
    QVERIFY(tool.waitForFinished(60000));
    const QByteArray errors = tool.readAllStandardError();
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY2(errors.trimmed().endsWith("out.mp4 belongs to another user; it is not replaced"),
             errors.constData());
    QCOMPARE(readFile(output), QByteArray("root's"));
    QCOMPARE(folderContents(folder.path()), (QStringList{"input.mkv", "out.mp4"}));
}

// The engines write in an owner-only folder, reached through the tool's own handle on it: the
// folder swapped for a symlink to another folder while they work sends nothing there.
void TestEncoderTool::privateFolderCannotBeRedirected()
{
    QTemporaryDir elsewhere;
    QTemporaryDir folder;
    const QString pidFile = folder.filePath("engine.pid");
    QProcess tool;
    QVERIFY(startSlowConversion(tool, folder, pidFile));
    const QStringList hidden =
        QDir(folder.path()).entryList({".quorvel-*"}, QDir::Dirs | QDir::Hidden);
    QCOMPARE(hidden.size(), 1);
    const QString scratch = folder.filePath(hidden.first());
    QCOMPARE(QFileInfo(scratch).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner
                                                            | QFile::ExeOwner | QFile::ReadUser
                                                            | QFile::WriteUser | QFile::ExeUser);
    QVERIFY(QDir().rename(scratch, folder.filePath("moved")));
    QVERIFY(QFile::link(elsewhere.path(), scratch));
    letEngineGo(pidFile);
    QVERIFY(tool.waitForFinished(60000));

    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(QDir(elsewhere.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
    QCOMPARE(streamsOf(describe(folder.filePath("out.mp4"))).size(), 2);
    // What the tool made is gone; the swapped-in link and the moved folder are not its own.
    QVERIFY(QDir(folder.filePath("moved")).isEmpty());
}

// An engine slow to stop must not keep the half-written file: it goes the moment the tool is told.
void TestEncoderTool::stopRemovesPartAtOnce()
{
    QTemporaryDir deaf;
    QVERIFY(writeScript(deaf.path(), QStringLiteral("ffmpeg"),
                        "#!/bin/sh\ntrap '' TERM\necho $$ > \"$QUORVEL_TEST_ENGINE_PID\"\n"
                        "exec sleep 60\n"));
    QTemporaryDir folder;
    QVERIFY(QFile::copy(source("clip.mkv"), folder.filePath("input.mkv")));
    const QString pidFile = deaf.filePath(QStringLiteral("engine.pid"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    testsupport::putFirstOnPath(environment, deaf.path());
    environment.insert(QStringLiteral("QUORVEL_TEST_ENGINE_PID"), pidFile);

    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(toolPath(),
               conversionArguments(folder.filePath("input.mkv"), folder.filePath("out.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(pidIn(pidFile) > 0, 20000);
    const qint64 engine = pidIn(pidFile);
    QCOMPARE(folderContents(folder.path()).size(), 2); // the input and the hidden .part

    ::kill(pid_t(tool.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(folderContents(folder.path()), QStringList{"input.mkv"}, 1000);
    QCOMPARE(tool.state(), QProcess::Running); // still waiting for the deaf engine
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitCode(), 128 + SIGTERM);
    QVERIFY(!isRunning(engine));
    QCOMPARE(folderContents(folder.path()), QStringList{"input.mkv"});
}

// A tool killed outright (the out-of-memory killer) leaves its private folder with the parts; the
// next tool writing into that folder removes it, and only what is such a folder of a dead tool.
void TestEncoderTool::staleFoldersAreSwept()
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath("engine.pid");
    QProcess killed;
    QVERIFY(startSlowConversion(killed, folder, pidFile));
    const qint64 engine = pidIn(pidFile);
    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    QVERIFY(testsupport::waitGone(engine));
    QFile::remove(pidFile);
    const QStringList left =
        QDir(folder.path()).entryList({".quorvel-*"}, QDir::Dirs | QDir::Hidden);
    QCOMPARE(left.size(), 1);
    QVERIFY(!QDir(folder.filePath(left.first())).isEmpty());

    // A live tool's folder (its lock held here), another user's folder, both marked as the
    // tool marks its own; the user's own folders of like names: without the marker, with a file
    // the tool does not make, or not of the tool's name shape.
    const QStringList kept{".quorvel-alive00000", ".quorvel-other00000", ".quorvel-2023photos",
                           ".quorvel-backup",     ".quorvel-notmarked0", ".quorvel-not-ours"};
    const QList<QStringList> contents{{"quorvel-private-folder", "part0.mp4"},
                                      {"quorvel-private-folder"},
                                      {"quorvel-private-folder", "result.mp4", "photo.jpg"},
                                      {"quorvel-private-folder", "notes.txt"},
                                      {"result.mp4"},
                                      {}};
    for (qsizetype i = 0; i < kept.size(); ++i) {
        QVERIFY(QDir(folder.path()).mkdir(kept.at(i)));
        for (const QString &file : contents.at(i))
            QVERIFY(writeScript(folder.filePath(kept.at(i)), file, "mine"));
    }
    const int alive =
        ::open(QFile::encodeName(folder.filePath(kept.at(0))), O_RDONLY | O_DIRECTORY);
    QVERIFY(alive >= 0 && ::flock(alive, LOCK_EX | LOCK_NB) == 0);
    const auto release = qScopeGuard([alive] { ::close(alive); });
    const bool asRoot = ::geteuid() == 0;
    if (asRoot)
        QCOMPARE(::chown(QFile::encodeName(folder.filePath(kept.at(1))), 65534, 65534), 0);

    const ToolRun run = runTool(conversionArguments(source("clip.mkv"), folder.filePath("b.mp4")));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QStringList expected = QStringList{"b.mp4", "input.mp4"} + kept;
    if (!asRoot) // the same user's after all, and free: swept
        expected.removeAll(kept.at(1));
    expected.sort();
    QCOMPARE(folderContents(folder.path()), expected);
    for (qsizetype i = 2; i < kept.size(); ++i) {
        QStringList files = contents.at(i);
        files.sort();
        QCOMPARE(folderContents(folder.filePath(kept.at(i))), files);
    }
}

void TestEncoderTool::writesOntoRemovableDrives_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("anyName"); // holds names with ":" and "?"
    // exFAT and FAT through FUSE can neither rename without replacing nor link; NTFS can link.
    // All show fixed modes for every folder. NTFS through ntfs-3g takes any Linux name (unless
    // mounted with windows_names).
    QTest::newRow("exFAT") << "exfat" << false;
    QTest::newRow("NTFS") << "ntfs" << true;
    QTest::newRow("FAT") << "fat" << false;
}

// A USB drive is where many users send their videos: the conversion works there, with the same
// promises. Nothing at the output's name is replaced but the file the user agreed to, nothing
// else is left on the drive, and no probe answer is kept, the drive's times being too coarse.
void TestEncoderTool::writesOntoRemovableDrives()
{
    QFETCH(QString, kind);
    QFETCH(bool, anyName);
    testsupport::FuseDrive drive(kind);
    if (!drive.isValid())
        QSKIP(qPrintable(drive.whyNot()));
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    const QString input = drive.path() + "/clip.mkv";
    QVERIFY(QFile::copy(source("clip.mkv"), input));
    const QString output = drive.path() + "/out.mp4";

    const ToolRun probe = runTool({QStringLiteral("-i"), input}, {}, environment);
    QCOMPARE(probe.out, QByteArray("$2$\n"));
    QCOMPARE(folderContents(runtime.filePath("quorvel-probes")).filter(QRegularExpression("^v\\d")),
             QStringList());

    const ToolRun first = runTool(conversionArguments(input, output), {}, environment);
    QVERIFY2(first.exitCode == 0, first.err.constData());
    QCOMPARE(streamsOf(describe(output)).size(), 2);
    QCOMPARE(folderContents(drive.path()), (QStringList{"clip.mkv", "out.mp4"}));
    const QByteArray converted = readFile(output);

    const ToolRun again = runTool(conversionArguments(input, output, 10, 10), {}, environment);
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.trimmed().endsWith("out.mp4 exists already; it is not replaced"),
             again.err.constData());
    QCOMPARE(readFile(output), converted);
    QCOMPARE(folderContents(drive.path()), (QStringList{"clip.mkv", "out.mp4"}));

    environment.insert(toolcontract::replaceableVariable,
                       QString::fromLatin1(platform::fileIdentity(output)));
    const ToolRun replacing = runTool(conversionArguments(input, output, 10, 10), {}, environment);
    QVERIFY2(replacing.exitCode == 0, replacing.err.constData());
    QVERIFY(readFile(output) != converted);
    QCOMPARE(streamsOf(describe(output)).size(), 2);
    QCOMPARE(folderContents(drive.path()), (QStringList{"clip.mkv", "out.mp4"}));

    // A name such drives cannot hold, as a phone's or a Linux name may be: the reason says so.
    environment.remove(toolcontract::replaceableVariable);
    const ToolRun refused =
        runTool(conversionArguments(input, drive.path() + "/a:b?.mp4"), {}, environment);
    if (anyName) {
        QVERIFY2(refused.exitCode == 0, refused.err.constData());
        QVERIFY(QFile::remove(drive.path() + "/a:b?.mp4"));
        return;
    }
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.trimmed().split('\n').last().startsWith(
                 "ffmpeg (quorvel encoder): the drive cannot hold the name a:b?.mp4: USB drives "
                 "and memory cards (FAT, exFAT, NTFS) take no : ?"),
             refused.err.constData());
    QCOMPARE(folderContents(drive.path()), (QStringList{"clip.mkv", "out.mp4"}));
}

// Tools started together in one output folder each sweep the others' folders only once those
// are free: none takes another's private folder from under it.
void TestEncoderTool::toolsSideBySideInOneFolder()
{
    QTemporaryDir folder;
    std::vector<std::unique_ptr<QProcess>> tools;
    QStringList expected;
    for (int i = 0; i < 6; ++i) {
        expected << QStringLiteral("out%1.mp4").arg(i);
        tools.push_back(std::make_unique<QProcess>());
        tools.back()->start(
            toolPath(), conversionArguments(source("clip.mkv"), folder.filePath(expected.last())));
    }
    for (const auto &tool : tools) {
        QVERIFY(tool->waitForFinished(60000));
        QVERIFY2(tool->exitCode() == 0, tool->readAllStandardError().constData());
    }
    QCOMPARE(folderContents(folder.path()), expected);
}

void TestEncoderTool::outputFaultIsTheReason_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");

    const QString full = "the output folder is full (No space left on device)";
    // FFmpeg itself ends with status 0 when the end of the file cannot be written.
    QTest::newRow("disk full, one pass") << "clip.mkv"
                                         << "full" << full;
    QTest::newRow("disk full, in parts") << "long.mkv"
                                         << "full" << full;
    QTest::newRow("output folder deleted") << "full.mp4"
                                           << "deleted"
                                           << "the output folder was deleted during the conversion";
    // The out-of-memory killer does this; the input is not to blame.
    QTest::newRow("engine killed")
        << "full.mp4"
        << "killed"
        << "the conversion was ended from outside, or the computer ran out of memory";
}

// A fault on the output's side, or of the engine, is told as such, never as an input that ends
// early.
void TestEncoderTool::outputFaultIsTheReason()
{
    QFETCH(QString, source);
    QFETCH(QString, fault);
    QFETCH(QString, reason);

    QTemporaryDir work;
    QByteArray errors;
    int exitCode = -1;
    if (fault == "full") {
        // A small file system of its own, in a mount namespace of its own.
        QStringList unshare{"-m"};
        if (::geteuid() != 0)
            unshare.prepend("-r");
        if (QProcess::execute("unshare", unshare + QStringList{"true"}) != 0)
            QSKIP("no mount namespace can be made here");
        const QString output = work.filePath("out");
        QVERIFY(QDir().mkdir(output));
        const QString listing = work.filePath("listing.txt");
        QProcess run;
        run.start("unshare",
                  unshare
                      + QStringList{"sh", "-c",
                                    "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 99\n"
                                    "\"$2\" -i \"$3\" -vcodec mpeg4 -aq 50 -acodec aac -strict "
                                    "experimental -aq 50 \"$1/out.mp4\"\n"
                                    "status=$?\nls -A \"$1\" > \"$4\"\nexit $status\n",
                                    "sh", output, toolPath(), this->source(source), listing});
        QVERIFY(run.waitForFinished(120000));
        exitCode = run.exitCode();
        errors = run.readAllStandardError();
        QCOMPARE(readFile(listing), QByteArray()); // nothing left, not even a private folder
    } else {
        // The engine waits for the go, its pid file outside the folder that goes.
        QTemporaryDir engineFolder;
        const QString pidFile = engineFolder.filePath("engine.pid");
        QProcess tool;
        tool.setProcessEnvironment(slowEngineEnvironment(pidFile));
        tool.start(toolPath(), conversionArguments(this->source(source), work.filePath("out.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(pidIn(pidFile) > 0, 20000);
        if (fault == "killed")
            QCOMPARE(::kill(pid_t(pidIn(pidFile)), SIGKILL), 0);
        else
            QVERIFY(QDir(work.path()).removeRecursively());
        letEngineGo(pidFile);
        QVERIFY(tool.waitForFinished(60000));
        exitCode = tool.exitCode();
        errors = tool.readAllStandardError();
    }
    QVERIFY2(exitCode == 1, errors.constData());
    QVERIFY2(errors.trimmed().endsWith("ffmpeg (quorvel encoder): " + reason.toUtf8()),
             errors.constData());
}

void TestEncoderTool::stalledEngineIsEnded_data()
{
    QTest::addColumn<bool>("fifoInput"); // else a clip, with an engine that never reports

    QTest::newRow("FIFO that nobody writes to") << true;
    QTest::newRow("engine that never makes progress") << false;
}

void TestEncoderTool::stalledEngineIsEnded()
{
    QFETCH(bool, fifoInput);
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("input.mkv"));
    if (fifoInput)
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    else
        QVERIFY(QFile::copy(source("clip.mkv"), input));
    QTemporaryDir stuck;
    QVERIFY(writeScript(stuck.path(), QStringLiteral("ffmpeg"), "#!/bin/sh\nexec sleep 60\n"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!fifoInput)
        testsupport::putFirstOnPath(environment, stuck.path());
    // A short limit, which the reason rounds up to the second, and a short grace for the engine
    // stuck where its SIGTERM does not reach (opening the FIFO).
    environment.insert(QStringLiteral("QUORVEL_STALL_LIMIT_MS"), QStringLiteral("400"));
    environment.insert(QStringLiteral("QUORVEL_ENGINE_GRACE_MS"), QStringLiteral("200"));
    const ToolRun run =
        runTool(conversionArguments(input, folder.filePath("out.mp4")), folder.path(), environment);

    QCOMPARE(run.exitCode, 1);
    QVERIFY(!run.out.contains(toolcontract::successMarker));
    QVERIFY2(run.err.trimmed().split('\n').last().startsWith(
                 "ffmpeg (quorvel encoder): no progress for 1 s"),
             run.err.constData());
    QCOMPARE(folderContents(folder.path()), QStringList{"input.mkv"});
}

void TestEncoderTool::engineDiesWithTool()
{
    QTemporaryDir folder;
    QVERIFY(QFile::copy(source("full.mp4"), folder.filePath("input.mp4")));
    const QString pidFile = slowEngine.filePath(QStringLiteral("engine.pid"));
    QFile::remove(pidFile);

    QProcess tool;
    tool.setProcessEnvironment(slowEngineEnvironment(pidFile));
    tool.start(toolPath(),
               conversionArguments(folder.filePath("input.mp4"), folder.filePath("out.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 20000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 engine = file.readAll().trimmed().toLongLong();

    tool.kill();
    QVERIFY(tool.waitForFinished(20000));
    QVERIFY(testsupport::waitGone(engine));
    QVERIFY(!QFile::exists(folder.filePath("out.mp4")));
}

void TestEncoderTool::rejectingProbeEndsConversion()
{
    // The engine runs before the probe has answered; an input the probe turns down must not
    // keep it running to the end (here an engine that would never end).
    QTemporaryDir fakes;
    QVERIFY(
        writeScript(fakes.path(), QStringLiteral("ffprobe"),
                    "#!/bin/sh\necho 'Invalid data found when processing input' >&2\nexit 1\n"));
    QVERIFY(writeScript(fakes.path(), QStringLiteral("ffmpeg"), "#!/bin/sh\nexec sleep 60\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    testsupport::putFirstOnPath(environment, fakes.path());
    QTemporaryDir folder;
    QVERIFY(QFile::copy(source("full.mp4"), folder.filePath("input.mp4")));

    QTemporaryDir programFolder;
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(toolBeside(programFolder.path()),
               conversionArguments(folder.filePath("input.mp4"), folder.filePath("out.mp4")));
    const bool ended = tool.waitForFinished(20000); // the engine alone would take 60 s
    if (!ended) {
        tool.kill(); // the engine dies with it
        tool.waitForFinished();
    }
    QVERIFY(ended);
    QCOMPARE(tool.exitCode(), 1);
    const QByteArray errors = tool.readAllStandardError();
    QVERIFY2(errors.contains("not a video file, or damaged (Invalid data found"),
             errors.constData());
    QVERIFY(!tool.readAllStandardOutput().contains(toolcontract::successMarker));
    QCOMPARE(folderContents(folder.path()), QStringList{"input.mp4"});
}

void TestEncoderTool::keptProbeAnswer_data()
{
    QTest::addColumn<QString>("between"); // what happens to the input between probe and conversion
    QTest::addColumn<bool>("probedAgain");
    QTest::newRow("unchanged") << "" << false;
    QTest::newRow("rewritten in place") << "rewrite" << true;
    QTest::newRow("replaced by another file") << "replace" << true;
    QTest::newRow("another runtime folder") << "other runtime folder" << true;
    // Replaced while ffprobe read it, as on a slow network share: the answer is of the old file.
    QTest::newRow("replaced while probed") << "replace while probed" << true;
}

// The program's probe of a file, as it is added, is kept for its conversion, which then runs no
// probe of its own; a file changed since is probed again (by the helper), and converts as that
// file.
void TestEncoderTool::keptProbeAnswer()
{
    QFETCH(QString, between);
    QFETCH(bool, probedAgain);

    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QTemporaryDir fakes;
    const QString log = fakes.filePath("probes.log");
    QVERIFY(writeScript(fakes.path(), QStringLiteral("ffprobe"),
                        "#!/bin/sh\necho probe >> '" + QFile::encodeName(log) + "'\n'"
                            + QFile::encodeName(testsupport::systemProgram("ffprobe"))
                            + "' \"$@\"\nstatus=$?\n"
                              "if [ -n \"$QUORVEL_TEST_REPLACE\" ]; then\n"
                              "  cp \"$QUORVEL_TEST_REPLACE\" \"$QUORVEL_TEST_INPUT.new\"\n"
                              "  mv \"$QUORVEL_TEST_INPUT.new\" \"$QUORVEL_TEST_INPUT\"\n"
                              "fi\nexit $status\n"));
    QProcessEnvironment environment = verboseEnvironment();
    testsupport::putFirstOnPath(environment, fakes.path());
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    QTemporaryDir folder;
    const QString input = folder.filePath("input.mkv");
    QVERIFY(QFile::copy(source("clip.mkv"), input));

    QProcessEnvironment probeEnvironment = environment;
    if (between == "replace while probed") {
        probeEnvironment.insert("QUORVEL_TEST_REPLACE", source("sound.avi"));
        probeEnvironment.insert("QUORVEL_TEST_INPUT", input);
    }
    const ToolRun probe = runTool({QStringLiteral("-i"), input}, folder.path(), probeEnvironment);
    QCOMPARE(probe.out, QByteArray("$2$\n"));
    QCOMPARE(readFile(log), QByteArray("probe\n"));

    if (between == "rewrite") {
        // The same file (inode) with other content: sound alone, where a stale answer would
        // name a picture.
        QFile same(input);
        QVERIFY(same.open(QIODevice::ReadWrite | QIODevice::Truncate));
        same.write(readFile(source("sound.avi")));
    } else if (between == "replace") {
        QVERIFY(QFile::remove(input));
        QVERIFY(QFile::copy(source("sound.avi"), input));
    } else if (between == "other runtime folder") {
        environment.insert("XDG_RUNTIME_DIR", folder.filePath("missing"));
    }
    const ToolRun run =
        runTool(conversionArguments(input, folder.filePath("out.mp4")), folder.path(), environment);
    QVERIFY2(run.out.contains(toolcontract::successMarker), run.err.constData());
    QCOMPARE(run.err.contains("probed as the file was added"), !probedAgain);
    // Probed again by the helper beside the tool, not by ffprobe.
    QCOMPARE(readFile(log), QByteArray("probe\n"));
    // What came out is the file as it is now: sound alone where it was replaced.
    QStringList types;
    for (const QJsonValue &stream : streamsOf(describe(folder.filePath("out.mp4"))))
        types << stream.toObject().value(QLatin1String("codec_type")).toString();
    const bool sameFile = between.isEmpty() || between == "other runtime folder";
    QCOMPARE(types, sameFile ? QStringList({"video", "audio"}) : QStringList({"audio"}));
}

void TestEncoderTool::progressReachesParentQueue()
{
    // Every test before this one converted with no queue to post to.
    QVERIFY(platform::startMessageQueue());
    testsupport::MessageCollector collector;
    QCoreApplication::instance()->installNativeEventFilter(&collector);
    const quint32 progressId = platform::registerMessage(toolcontract::progressMessageName);

    QTemporaryDir folder;
    QProcess tool;
    // At the pace of playback, so that several seconds are reported.
    QProcessEnvironment environment = slowEngineEnvironment(slowEngine.filePath("engine.pid"));
    environment.insert(QStringLiteral("QUORVEL_TEST_REAL_TIME"), QStringLiteral("1"));
    tool.setProcessEnvironment(environment);
    tool.start(toolPath(), conversionArguments(source("clip.mkv"), folder.filePath("out.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, 60000);
    QCOMPARE(tool.readAllStandardOutput(), QByteArray(toolcontract::successMarker) + '\n');
    QTRY_VERIFY(!collector.records.isEmpty() && collector.records.last().wParam >= 2);
    QCoreApplication::instance()->removeNativeEventFilter(&collector);

    // Whole seconds of the 2 s clip, each at most once, in order.
    QVERIFY(collector.records.size() >= 2);
    quint64 previous = 0;
    for (const platform::Message &record : std::as_const(collector.records)) {
        QCOMPARE(record.message, progressId);
        QVERIFY(record.wParam > previous);
        QVERIFY(record.wParam <= 2);
        previous = record.wParam;
    }
}

void TestEncoderTool::wrongArgumentsGiveUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QStringList good =
        conversionArguments(QStringLiteral("in.mkv"), QStringLiteral("out.mp4"));
    const auto changed = [&good](int index, const QString &value) {
        QStringList arguments = good;
        arguments[index] = value;
        return arguments;
    };
    QTest::newRow("none") << QStringList();
    QTest::newRow("probe without path") << QStringList{"-i"};
    QTest::newRow("probe with empty path") << QStringList{"-i", ""};
    QTest::newRow("probe with a second path") << QStringList{"-i", "a.mkv", "b.mkv"};
    QTest::newRow("template missing its output") << good.mid(0, 12);
    QTest::newRow("template with one entry more") << good + QStringList{"extra"};
    QTest::newRow("other video codec") << changed(3, "h264");
    QTest::newRow("quality not a number") << changed(5, "high");
    QTest::newRow("quality above 99") << changed(11, "100");
    QTest::newRow("negative quality") << changed(5, "-1");
    QTest::newRow("quality with a blank") << changed(11, " 5");
    QTest::newRow("empty output path") << changed(12, "");
}

void TestEncoderTool::wrongArgumentsGiveUsage()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    const ToolRun run = runTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.out.contains(toolcontract::successMarker));
    QVERIFY(run.err.contains("usage"));
    QCOMPARE(folderContents(folder.path()), QStringList());
}

void TestEncoderTool::engineMissing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("complaint");

    static QTemporaryDir empty;
    static QTemporaryDir links;
    static QTemporaryDir copy;
    QFile::link(toolPath(), links.filePath("ffmpeg"));
    QFile::link(toolPath(), links.filePath("ffprobe"));
    // Another copy of the tool looks like an engine; run as one, it must refuse, not recurse.
    QFile::copy(toolPath(), copy.filePath("ffmpeg"));
    QFile::copy(toolPath(), copy.filePath("ffprobe"));

    QTest::newRow("nothing on PATH") << empty.path() << QByteArray("not found");
    QTest::newRow("only the tool's own folder")
        << testsupport::programDir() + QLatin1Char(':') + empty.path() << QByteArray("not found");
    QTest::newRow("links to the tool") << links.path() << QByteArray("not found");
    QTest::newRow("a copy of the tool") << copy.path() << QByteArray("another copy");
}

void TestEncoderTool::engineMissing()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, complaint);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), path);
    QTemporaryDir folder;

    for (const QStringList &arguments :
         {QStringList{"-i", source("clip.mkv")},
          conversionArguments(source("clip.mkv"), folder.filePath("out.mp4"))}) {
        const ToolRun run = runTool(arguments, folder.path(), environment);
        QVERIFY(!run.crashed);
        QVERIFY(run.exitCode != 0);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(complaint), run.err.constData());
        QCOMPARE(folderContents(folder.path()), QStringList());
    }
}

QTEST_GUILESS_MAIN(TestEncoderTool)
#include "tst_encodertool.moc"
