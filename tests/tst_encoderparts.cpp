// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool: Long inputs split into parts over the cores, and the plan that decides it: the result is the
// engine's own single pass, frame for frame.
#include "tests/encodertoolfixture.h"

using namespace encodertest;

class TestEncoderParts : public EncoderToolFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { initFixture(); }

    void partsMatchOnePass_data();
    void partsMatchOnePass();
    void joinedRecordingsConvertInOnePass_data();
    void joinedRecordingsConvertInOnePass();
    void planAskedOfTheHelper_data();
    void planAskedOfTheHelper();
    void trimmedClipsKeepWhatPlays_data();
    void trimmedClipsKeepWhatPlays();
    void coresGivenByTheProgram();
};

void TestEncoderParts::partsMatchOnePass_data()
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
    // Its count in doubt, the frames it holds decide: converted once.
    QTest::newRow("AVI whose header counts a frame more than it holds") << "counted one more.avi";
}

// On two cores a long input is encoded in parts; the result is the same video as one pass.
void TestEncoderParts::partsMatchOnePass()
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

void TestEncoderParts::joinedRecordingsConvertInOnePass_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("timestamps jump") << "jumping.ts";
    QTest::newRow("timestamps start over") << "repeating.ts";
}

// Timestamps that jump or repeat leave no safe place to cut: one pass, every frame kept.
void TestEncoderParts::joinedRecordingsConvertInOnePass()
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

void TestEncoderParts::planAskedOfTheHelper_data()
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
void TestEncoderParts::planAskedOfTheHelper()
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

void TestEncoderParts::trimmedClipsKeepWhatPlays_data()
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
void TestEncoderParts::trimmedClipsKeepWhatPlays()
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

// Where the program runs files side by side it gives each tool its cores: one core, one pass.
void TestEncoderParts::coresGivenByTheProgram()
{
    QTemporaryDir folder;
    QProcessEnvironment environment = verboseEnvironment();
    environment.insert(toolcontract::coresVariable, QStringLiteral("1"));
    const ToolRun run = runTool(conversionArguments(source("long.mkv"), folder.filePath("out.mp4")),
                                {}, environment);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.contains("converting in one pass: one core"), run.err.constData());
}

QTEST_GUILESS_MAIN(TestEncoderParts)
#include "tst_encoderparts.moc"
