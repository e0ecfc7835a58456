// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool: What the tool makes of the files users bring: the probe, the conversion, its quality, tracks
// and colours, and the reasons it gives.
#include "encoder/media.h"
#include "tests/encodertoolfixture.h"

#include <QTimeZone>

using namespace encodertest;

// Each slot runs the encoder tool as its own process through the fixture's runTool and judges it
// only from outside: what it prints on standard output, its exit code, the last line of standard
// error, the files it leaves in a temporary folder, and what ffprobe or ffmpeg read back from its
// output. Slots with a matching *_data slot run once per row of that table. Several slots replace
// ffprobe or ffmpeg with shell scripts put first on PATH, to see how often the tool calls them or
// to change the input while it works.
class TestEncoderFiles : public EncoderToolFixture
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once, before any data function or test slot, so the fixture is set
    // up before the first row is built.
    void initTestCase() { initFixture(); }

    void probe_data();
    void probe();
    void probeFieldsAgree_data();
    void probeFieldsAgree();
    void convert_data();
    void convert();
    void qualityOrdersSizesAndSetsEachStream();
    void failedConversionLeavesFolderUnchanged_data();
    void failedConversionLeavesFolderUnchanged();
    void inputGoneDuringItsParts();
    void reasonsInTheUsersLanguage_data();
    void reasonsInTheUsersLanguage();
    void keepsTracksSubtitlesAndTags();
    void hdrComesOutAsSdr_data();
    void hdrComesOutAsSdr();
    void coloursAsTheInputShowed_data();
    void coloursAsTheInputShowed();
    void keptProbeAnswer_data();
    void keptProbeAnswer();
    void wrongArgumentsGiveUsage_data();
    void wrongArgumentsGiveUsage();
    void engineMissing_data();
    void engineMissing();
};

// Each row pairs a fixture input with the exact standard output of the probe form. An empty
// expectation marks a probe that must fail; probe() checks that through the exit code. By the row
// names, a half-second clip prints 1 rather than 0, and a sound-only AVI or an MP3 with cover art
// prints the same as a 2 s video.
void TestEncoderFiles::probe_data()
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

void TestEncoderFiles::probe()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, output);
    // "-i" with a single path is the probe form of the tool's command line;
    // wrongArgumentsGiveUsage holds the forms it must refuse.
    const ToolRun run = runTool({QStringLiteral("-i"), source(input)});
    QCOMPARE(run.out, output);
    // The exit code is 0 exactly when something was printed. For text.avi and missing.avi, nothing
    // may be printed and the exit code must not be 0.
    QCOMPARE(run.exitCode == 0, !output.isEmpty());
}

// The inputs cover Matroska, MP4, MP3, AVI and MPEG transport streams, and files with named
// tracks, subtitles, an attachment or HDR tags, so each container's field set is compared at least
// once.
void TestEncoderFiles::probeFieldsAgree_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("Matroska") << "clip.mkv";
    QTest::newRow("MP4 with B-frames") << "long.mp4";
    QTest::newRow("named tracks, subtitles, an attachment") << "extras.mkv";
    QTest::newRow("sound with cover art") << "song.mp3";
    QTest::newRow("HDR, HLG") << "colours hlg.mp4";
    QTest::newRow("AVI") << "long.avi";
    QTest::newRow("transport stream") << "long.ts";
}

// The adding helper reads with FFmpeg's libraries what ffprobe tells: every field of the probe,
// the same for every stream.
void TestEncoderFiles::probeFieldsAgree()
{
    // ffprobe is asked for exactly the entries the tool's own probe names, as JSON. The "file:"
    // prefix makes it read the argument as a plain path, even for names with blanks such as
    // "colours hlg.mp4".
    QFETCH(QString, input);
    QProcess ffprobe;
    ffprobe.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                  {"-v", "error", "-show_entries", encoder::probeEntries(), "-of", "json",
                   "file:" + source(input)});
    QVERIFY(ffprobe.waitForFinished(60000));
    const QJsonObject expected = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();

    // The helper beside the test programs is started in its session mode with the same file.
    QProcess helper;
    helper.start(testsupport::programDir() + QLatin1Char('/')
                     + QLatin1String(helpercontract::programName),
                 {QLatin1String(helpercontract::sessionOption), source(input)});
    // The helper's standard input is closed at once, so a helper that reads requests there sees
    // end of file and can finish instead of running into the 60 s wait.
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(60000));
    // Only the first line of the helper's output is parsed as its streams line. Both the parse
    // result and the value it holds must be set before its JSON is read.
    const auto streamsLine =
        helpercontract::parseStreamsLine(helper.readAllStandardOutput().split('\n').first());
    QVERIFY(streamsLine && *streamsLine);
    const QJsonObject read = QJsonDocument::fromJson((*streamsLine)->json).object();

    // The probe field lists are single comma-separated strings, split here into keys.
    const auto fields = [](const char *list) { return QString::fromLatin1(list).split(','); };
    // Only keys ffprobe reported are compared, and only in one direction: a field the helper adds
    // beyond ffprobe's answer is not checked. On a mismatch, both values are written as compact
    // JSON. Each is wrapped in a one-element array because QJsonDocument serialises only objects
    // and arrays, not bare values.
    const auto compare = [](const QJsonObject &ours, const QJsonObject &theirs,
                            const QStringList &keys, const QString &where) {
        for (const QString &key : keys) {
            if (!theirs.contains(key))
                continue; // ffprobe has no value there either
            QVERIFY2(ours.value(key) == theirs.value(key),
                     qPrintable(QStringLiteral("%1 %2: %3 against ffprobe's %4")
                                    .arg(where, key,
                                         QString::fromUtf8(QJsonDocument(QJsonArray{
                                             ours.value(key)}).toJson(QJsonDocument::Compact)),
                                         QString::fromUtf8(QJsonDocument(QJsonArray{
                                             theirs.value(key)}).toJson(QJsonDocument::Compact)))));
        }
    };
    compare(read.value("format").toObject(), expected.value("format").toObject(),
            fields(encoder::probeFormatFields), QStringLiteral("format"));
    const QJsonArray readStreams = read.value("streams").toArray();
    const QJsonArray expectedStreams = expected.value("streams").toArray();
    // The streams are compared by index, so the helper must list them in ffprobe's order and in
    // the same number.
    QCOMPARE(readStreams.size(), expectedStreams.size());
    for (qsizetype i = 0; i < expectedStreams.size(); ++i) {
        const QJsonObject ours = readStreams.at(i).toObject();
        const QJsonObject theirs = expectedStreams.at(i).toObject();
        const QString where = QStringLiteral("stream %1").arg(i);
        compare(ours, theirs, fields(encoder::probeStreamFields), where);
        compare(ours.value("tags").toObject(), theirs.value("tags").toObject(),
                fields(encoder::probeStreamTags), where + QStringLiteral(" tag"));
        compare(ours.value("disposition").toObject(), theirs.value("disposition").toObject(),
                fields(encoder::probeStreamDispositions), where + QStringLiteral(" disposition"));
        // A QVERIFY2 inside the compare lambda returns only from the lambda, so the loop goes on
        // after a failure. This check stops at the first stream with a mismatch, which keeps the
        // log to one stream's failures.
        if (QTest::currentTestFailed())
            return;
    }
}

// Each row copies a fixture to a chosen input name in a temporary folder and converts it to a
// chosen output name. The expected stream counts come from hasAudio and hasVideo.
void TestEncoderFiles::convert_data()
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
    // The leading-dash and drive-letter rows pass their names relative to the working folder, so
    // the argument itself begins with "-" or "c:\".
    QTest::newRow("leading dash") << "clip.mkv"
                                  << "-clip.mkv"
                                  << "-clip.mp4" << true << true << true;
    QTest::newRow("colon and backslash") << "clip.mkv"
                                         << "c:\\clip.mkv"
                                         << "c:\\clip.mp4" << true << true << true;
    QTest::newRow("non-ASCII") << "clip.mkv" << QStringLiteral("Überraschung 映画.mkv")
                               << QStringLiteral("Überraschung 映画.mp4") << false << true << true;
    // Neither name has an extension here, and the output must still come out as MP4; the next row
    // checks the same for an output named .mkv.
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
    // The transport stream has a jump in its timestamps, and its output must still last at least
    // 1.5 s, as convert() checks.
    QTest::newRow("timestamp jump mended by the engine") << "jump.ts"
                                                         << "jump.ts"
                                                         << "jump.mp4" << false << true << true;
}

void TestEncoderFiles::convert()
{
    QFETCH(QString, source);
    QFETCH(QString, inputName);
    QFETCH(QString, outputName);
    QFETCH(bool, relative);
    QFETCH(bool, hasAudio);
    QFETCH(bool, hasVideo);

    // The input is copied under the row's name, and its modification time is then set to a fixed
    // UTC moment with 250 ms. The file is closed at the end of the block, before the tool runs.
    QTemporaryDir folder;
    QVERIFY(QFile::copy(this->source(source), folder.filePath(inputName)));
    // Filmed long ago: the output is dated as its input.
    const QDateTime filmed(QDate(2019, 7, 14), QTime(10, 30, 5, 250), QTimeZone::utc());
    {
        QFile input(folder.filePath(inputName));
        QVERIFY(input.open(QIODevice::ReadWrite));
        QVERIFY(input.setFileTime(filmed, QFileDevice::FileModificationTime));
    }
    // The working folder is always the temporary folder. The relative rows pass only the bare
    // names, and the others pass full paths.
    const ToolRun run = runTool(
        relative ? conversionArguments(inputName, outputName)
                 : conversionArguments(folder.filePath(inputName), folder.filePath(outputName)),
        folder.path());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Standard output must be the success marker and a newline, nothing more.
    QCOMPARE(run.out, QByteArray(toolcontract::successMarker) + '\n');

    // After a good run the folder holds exactly the input and the output. A temporary or partial
    // file left by the tool would add a third name.
    QStringList expected{inputName, outputName};
    expected.sort();
    QCOMPARE(folderContents(folder.path()), expected); // nothing temporary left behind

    const QJsonObject result = describe(folder.filePath(outputName));
    const QJsonObject format = result.value(QLatin1String("format")).toObject();
    QVERIFY(format.value(QLatin1String("format_name")).toString().contains("mp4"));
    QVERIFY(format.value(QLatin1String("duration")).toString().toDouble() >= 1.5);
    // The stream count must equal the audio and video flags added up. For song.mp3 that is 1, so
    // its cover art must not come out as a second, video stream.
    QCOMPARE(streamsOf(result).size(), int(hasAudio) + int(hasVideo));
    const QJsonObject video = streamOfType(result, QStringLiteral("video"));
    QCOMPARE(video.isEmpty(), !hasVideo);
    // The output carries the input's modification time down to the milliseconds: 2019-07-14
    // 10:30:05.250 UTC.
    QCOMPARE(QFileInfo(folder.filePath(outputName)).lastModified().toUTC(), filmed);
    // Its index first, so that it plays before it has been read to the end.
    const QByteArrayList boxes = topLevelBoxes(folder.filePath(outputName));
    // The top-level boxes are read in file order. "moov" must appear before "mdat", and a missing
    // "moov" fails through its index of -1.
    QVERIFY2(boxes.indexOf("moov") >= 0 && boxes.indexOf("moov") < boxes.indexOf("mdat"),
             boxes.join(' ').constData());
    if (hasVideo) {
        QCOMPARE(video.value(QLatin1String("codec_name")).toString(), QStringLiteral("mpeg4"));
        // What every MPEG-4 player plays: no B-frames.
        QCOMPARE(video.value(QLatin1String("profile")).toString(), QStringLiteral("Simple Profile"));
        QCOMPARE(video.value(QLatin1String("has_b_frames")).toInt(), 0);
        // Width and height must both be even; the odd.mkv row brings a frame size that is not.
        QCOMPARE(video.value(QLatin1String("width")).toInt() % 2, 0);
        QCOMPARE(video.value(QLatin1String("height")).toInt() % 2, 0);
    }
    if (hasAudio) {
        // Every row with sound expects AAC, whatever the input's own audio codec.
        QCOMPARE(streamOfType(result, QStringLiteral("audio")).value("codec_name").toString(),
                 QStringLiteral("aac"));
    }
}

// The same clip is converted at three quality pairs. File sizes must fall strictly from 99/99
// through 50/50 to 0/0. Then 99/0 against 0/99 tells which argument governs which stream.
void TestEncoderFiles::qualityOrdersSizesAndSetsEachStream()
{
    QTemporaryDir folder;
    // convertAt takes the video and the audio quality. It returns the output path only when
    // standard output was exactly the success marker, and an empty string otherwise, which the
    // check below rejects.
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
    // Swapping the two qualities must move the bit rates in opposite directions: more video bits
    // and fewer audio bits with video at 99 and audio at 0.
    QVERIFY(bitRate(sharpVideo, "video") > bitRate(richAudio, "video"));
    QVERIFY(bitRate(sharpVideo, "audio") < bitRate(richAudio, "audio"));
}

// Each row names a way for the conversion to fail. The reason column is matched as a prefix of the
// last line on standard error after the tool's own label, so rows that give only a beginning leave
// the rest open, such as the durations of a cut file.
void TestEncoderFiles::failedConversionLeavesFolderUnchanged_data()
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
    // An empty source means nothing is put at the input path, so the tool is given a name that
    // does not exist.
    QTest::newRow("missing input") << QString() << "out.mp4" << false
                                   << "the file is gone: it was moved or deleted (No such file";
    // The output name is first filled with a small file of the user's own, which must come through
    // the failed run byte for byte.
    QTest::newRow("output exists already") << "clip.mkv"
                                           << "out.mp4" << true << "out.mp4 exists already";
    QTest::newRow("output folder missing") << "clip.mkv"
                                           << "missing/out.mp4" << false << "the output folder ";
    // 252 characters plus ".mp4" makes a 256-character file name, one over the 255-byte limit of
    // common Linux file systems.
    QTest::newRow("name too long")
        << "clip.mkv" << QString(252, 'n') + ".mp4" << false << "name too long";
    QTest::newRow("AVI whose data ends early") << "cut.avi"
                                               << "out.mp4" << false << "the file ends after ";
}

// The folder is listed before the run and again after it. A failed run must leave exactly the same
// names, with no partial output and no temporary files, and any file already at the output name
// must be unchanged.
void TestEncoderFiles::failedConversionLeavesFolderUnchanged()
{
    QFETCH(QString, source);
    QFETCH(QString, outputName);
    QFETCH(bool, outputExists);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("input"));
    // Absolute sources, such as /dev/null, are linked rather than copied, so the input is a
    // symbolic link to the device.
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
    // Failure shows three ways at once: no success marker on standard output, a non-zero exit
    // code, and the reason on the last line of standard error.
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

// The locale goes into LC_ALL. The expected reason is the empty-file message in that language, and
// C.UTF-8 and English give the same text.
void TestEncoderFiles::reasonsInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("reason");
    QTest::newRow("C") << "C.UTF-8" << "the file is empty";
    QTest::newRow("English") << "en_GB.UTF-8" << "the file is empty";
    QTest::newRow("German") << "de_DE.UTF-8" << "die Datei ist leer";
    QTest::newRow("French") << "fr_FR.UTF-8" << "le fichier est vide";
    QTest::newRow("Spanish") << "es_ES.UTF-8" << "el archivo está vacío";
}

// The reason the program shows on a red row is in the user's language, from the program's
// translations beside the tool.
void TestEncoderFiles::reasonsInTheUsersLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    // Opening for writing and closing at once leaves a file of 0 bytes, which gives the empty-file
    // reason.
    const QString input = folder.filePath(QStringLiteral("empty.avi"));
    QFile empty(input);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL takes precedence over LANG and every other LC_ variable, so the user's own locale
    // settings cannot override the row's.
    environment.insert(QStringLiteral("LC_ALL"), locale);
    // The empty braces leave the working folder to runTool's default; only the environment differs
    // from a plain run.
    const ToolRun run = runTool(conversionArguments(input, folder.filePath("out.mp4")), {},
                                environment);
    QVERIFY(run.exitCode != 0);
    QCOMPARE(QString::fromUtf8(run.err.trimmed().split('\n').last()),
             QStringLiteral("ffmpeg (quorvel encoder): ") + reason);
}

// An input deleted once its parts have started: the reason says it is gone, and no second pass
// is tried on a file that is not there. The deletion comes through a stand-in engine, which
// removes the input as the first part starts and then runs the real one.
void TestEncoderFiles::inputGoneDuringItsParts()
{
    if (QThread::idealThreadCount() < 2)
        QSKIP("needs parts side by side");
    QTemporaryDir folder;
    const QString input = folder.filePath("input.mkv");
    QVERIFY(QFile::copy(source("long.mkv"), input));
    QTemporaryDir engines;
    // For each argument, the script looks for -ss or -to, which only a part's run carries. mkdir
    // on the mark succeeds only once, even when parts start at the same time, so the input is
    // deleted exactly once, by the first part. The script then execs the real ffmpeg with
    // unchanged arguments.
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
    // Verbose output adds the "converting in" lines checked below.
    environment.insert("QUORVEL_ENCODER_VERBOSE", "1");

    const ToolRun run =
        runTool(conversionArguments(input, folder.filePath("out.mp4")), {}, environment);
    QVERIFY2(QFileInfo::exists(engines.filePath("deleted")), run.err.constData());
    // Exit code 1 here stands apart from the 2 that wrongArgumentsGiveUsage expects for a bad
    // command line.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.trimmed().split('\n').last().startsWith(
                 "ffmpeg (quorvel encoder): the file is gone: it was moved or deleted"),
             run.err.constData());
    // After the first "converting in" line, no later line may announce a one-pass run: the tool
    // must not fall back to a single pass on a file that is gone.
    const qsizetype parts = run.err.indexOf("converting in ");
    QVERIFY2(parts >= 0 && run.err.indexOf("converting in one pass", parts + 1) < 0,
             run.err.constData());
    // The folder ends empty: the input was deleted, and the tool left no output or parts behind.
    QCOMPARE(folderContents(folder.path()), QStringList());
}

// Every sound track with its language and name, text subtitles, the file's own tags.
void TestEncoderFiles::keepsTracksSubtitlesAndTags()
{
    // The expected list holds one line per output stream in order, then one for the file's format
    // tags. The second sound track's language and name, the subtitles turned into mov_text, and
    // the creation time and title must all come through.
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

// The colours column holds the output's primaries, transfer and matrix in ffprobe's order. The way
// column is a piece of the verbose log naming the run's strategy: one pass, or two parts for the
// longer HLG clip.
void TestEncoderFiles::hdrComesOutAsSdr_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("original"); // the SDR picture it was made from
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("colours"); // the output's tags: primaries, transfer, matrix

    // Stating nothing, and below 720 lines: as players take it, BT.601.
    QTest::newRow("SDR, as it was") << "colours.mkv"
                                    << "colours.mkv"
                                    << "one pass"
                                    << "smpte170m,unknown,unknown";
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
void TestEncoderFiles::hdrComesOutAsSdr()
{
    QFETCH(QString, input);
    QFETCH(QString, original);
    QFETCH(QString, way);
    QFETCH(QString, colours);
    QTemporaryDir folder;
    const QString output = folder.filePath("out.mp4");
    // The verbose environment makes the tool log its strategy, which is matched against the row's
    // way.
    const ToolRun run =
        runTool(conversionArguments(source(input), output), {}, verboseEnvironment());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.contains(way.toLatin1()), run.err.constData());

    // -count_frames makes ffprobe decode every frame, which is what fills nb_read_frames. csv=p=0
    // prints the fields without a section name, so the first check reads, for HLG,
    // "yuv420p,bt709,bt709,bt709".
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

    // For rows converted in parts, the same input is converted again with the tool's cores
    // variable at 1, and that output is the one to measure against. The frame counts must agree
    // exactly, and brightness and saturation within 1 %.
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

namespace {

// The top row of colour bars as a player shows it: decoded by the matrix given ("rgb": none; an
// HDR transfer: its reference white at SDR white, nothing tone mapped), each bar's red, green and
// blue, away from its edges.
QList<int> barColours(const QString &path, const QString &matrix)
{
    // The decode chain depends on how the picture is to be read. HLG and PQ go through zscale to
    // linear light in 32-bit float RGB, with BT.2020 primaries and matrix, then to BT.709
    // primaries and transfer. A YUV matrix is decoded in limited range, with BT.709 for "bt709"
    // and BT.601 for anything else, such as smpte170m. "rgb" gets no decode step.
    QString decode;
    if (matrix == QLatin1String("arib-std-b67") || matrix == QLatin1String("smpte2084"))
        decode = QStringLiteral("zscale=tin=%1:pin=bt2020:min=bt2020nc:t=linear:npl=203,"
                                "format=gbrpf32le,zscale=p=bt709,zscale=t=bt709,")
                     .arg(matrix);
    else if (matrix != QLatin1String("rgb"))
        decode = QStringLiteral("scale=in_color_matrix=%1:in_range=tv,")
                     .arg(matrix == QLatin1String("bt709") ? QStringLiteral("bt709")
                                                           : QStringLiteral("bt601"));
    QProcess engine;
    // Only the top 60 % of the first frame's height is kept. It is then scaled with area averaging
    // down to 70 by 1 pixels, so each output pixel is the mean of its column band.
    engine.start(testsupport::systemProgram(QStringLiteral("ffmpeg")),
                 {"-v", "error", "-i", path, "-frames:v", "1", "-vf",
                  "crop=iw:trunc(ih*0.6):0:0," + decode + "format=rgb24,scale=70:1:flags=area",
                  "-f", "rawvideo", "-"});
    engine.waitForFinished(60000);
    const QByteArray row = engine.readAllStandardOutput();
    QList<int> values;
    // Seventy columns for 7 bars gives 10 per bar, and column bar*10+5 sits in the middle of each.
    // For bar 2, that is column 25, bytes 75 to 77. Any other output size leaves the list empty,
    // which the size check of 21 catches.
    for (qsizetype bar = 0; bar < 7 && row.size() == 70 * 3; ++bar) {
        for (qsizetype channel = 0; channel < 3; ++channel)
            values << int(quint8(row.at((bar * 10 + 5) * 3 + channel)));
    }
    return values;
}

} // namespace

// The original column and its shownAs say how a player would show the input. The stated column is
// the matrix the output must declare: BT.601 (smpte170m) for untagged input below 720 lines, and
// BT.709 at 720 lines, for RGB input and for HLG and PQ.
void TestEncoderFiles::coloursAsTheInputShowed_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("original"); // what it shows
    QTest::addColumn<QString>("shownAs");  // how the original is shown: its matrix, or transfer
    QTest::addColumn<QString>("stated");   // the matrix the output states

    QTest::newRow("stating BT.709") << "bars.mkv" << "bars.mkv" << "bt709" << "bt709";
    QTest::newRow("stating nothing, below 720 lines: BT.601")
        << "bars sd.mp4" << "bars sd.mp4" << "smpte170m" << "smpte170m";
    QTest::newRow("stating nothing, 720 lines: BT.709")
        << "bars hd.mp4" << "bars hd.mp4" << "bt709" << "bt709";
    QTest::newRow("RGB at 720 lines") << "bars rgb.mkv" << "bars rgb.mkv" << "rgb" << "bt709";
    QTest::newRow("VP8 in WebM stating BT.709") << "bars.webm" << "bars.webm" << "bt709" << "bt709";
    QTest::newRow("HLG at the reference white")
        << "bars hlg.mp4" << "bars hlg.mp4" << "arib-std-b67" << "bt709";
    QTest::newRow("PQ at the reference white")
        << "bars pq.mp4" << "bars pq.mp4" << "smpte2084" << "bt709";
}

// Every output states its matrix and, decoded as it states, shows the colours its input showed as
// that stated them (an input stating nothing as players take it), within 6 of 255.
void TestEncoderFiles::coloursAsTheInputShowed()
{
    QFETCH(QString, input);
    QFETCH(QString, original);
    QFETCH(QString, shownAs);
    QFETCH(QString, stated);
    QTemporaryDir folder;
    const QString output = folder.filePath("out.mp4");
    const ToolRun run = runTool(conversionArguments(source(input), output));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The declared matrix is checked first, because the bars are then decoded by exactly that
    // matrix.
    QCOMPARE(streamOfType(describe(output), QStringLiteral("video"))
                 .value(QLatin1String("color_space"))
                 .toString(),
             stated);

    // The input is decoded the way it shows and the output the way it declares, so both lists hold
    // what a player would put on screen.
    const QList<int> shown = barColours(source(original), shownAs);
    const QList<int> converted = barColours(output, stated);
    QCOMPARE(converted.size(), 21);
    QCOMPARE(shown.size(), converted.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const auto values = [](const QList<int> &list) {
            QStringList texts;
            for (const int value : list)
                texts << QString::number(value);
            return texts.join(QLatin1Char(' '));
        };
        // Each channel of each bar may differ by at most 6 out of 255. The message names the bar
        // as i/3 and the channel as i%3: i = 7 is bar 2, G.
        QVERIFY2(std::abs(shown.at(i) - converted.at(i)) <= 6,
                 qPrintable(QStringLiteral("bar %1, %2: %3 against %4")
                                .arg(i / 3)
                                .arg(QLatin1String("RGB").at(i % 3))
                                .arg(values(converted), values(shown))));
    }
}

// The between column says what happens to the input after the tool's probe and before its
// conversion. probedAgain says whether the conversion must probe anew instead of using the answer
// kept from the first probe.
void TestEncoderFiles::keptProbeAnswer_data()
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
void TestEncoderFiles::keptProbeAnswer()
{
    QFETCH(QString, between);
    QFETCH(bool, probedAgain);

    // The runtime folder is made owner-only, which the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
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

    // The replacing variables go only into the probe's environment, so the conversion run cannot
    // set off a second replacement.
    QProcessEnvironment probeEnvironment = environment;
    if (between == "replace while probed") {
        probeEnvironment.insert("QUORVEL_TEST_REPLACE", source("sound.avi"));
        probeEnvironment.insert("QUORVEL_TEST_INPUT", input);
    }
    const ToolRun probe = runTool({QStringLiteral("-i"), input}, folder.path(), probeEnvironment);
    QCOMPARE(probe.out, QByteArray("$2$\n"));
    // The probe form called ffprobe exactly once. The log is read again after the conversion to
    // show that it added no call.
    QCOMPARE(readFile(log), QByteArray("probe\n"));

    if (between == "rewrite") {
        // The same file (inode) with other content: sound alone, where a stale answer would
        // name a picture.
        QFile same(input);
        // Truncating and writing keeps the same inode with other content, whereas the "replace"
        // row below removes and copies, giving a new file under the same name.
        QVERIFY(same.open(QIODevice::ReadWrite | QIODevice::Truncate));
        same.write(readFile(source("sound.avi")));
    } else if (between == "replace") {
        QVERIFY(QFile::remove(input));
        QVERIFY(QFile::copy(source("sound.avi"), input));
    } else if (between == "other runtime folder") {
        // The conversion gets a runtime folder that does not exist, other than the one the probe
        // used, and the row expects a new probe.
        environment.insert("XDG_RUNTIME_DIR", folder.filePath("missing"));
    }
    const ToolRun run =
        runTool(conversionArguments(input, folder.filePath("out.mp4")), folder.path(), environment);
    QVERIFY2(run.out.contains(toolcontract::successMarker), run.err.constData());
    // Verbose output mentions the probe made when the file was added exactly when the kept answer
    // was used, and so only when no new probe was expected.
    QCOMPARE(run.err.contains("probed as the file was added"), !probedAgain);
    // Probed again by the helper beside the tool, not by ffprobe.
    QCOMPARE(readFile(log), QByteArray("probe\n"));
    // What came out is the file as it is now: sound alone where it was replaced.
    QStringList types;
    for (const QJsonValue &stream : streamsOf(describe(folder.filePath("out.mp4"))))
        types << stream.toObject().value(QLatin1String("codec_type")).toString();
    // The unchanged and other-runtime-folder rows still hold the clip, giving video and sound.
    // Every other row now holds sound.avi, so the output must be sound alone, which a stale answer
    // naming a picture would contradict.
    const bool sameFile = between.isEmpty() || between == "other runtime folder";
    QCOMPARE(types, sameFile ? QStringList({"video", "audio"}) : QStringList({"audio"}));
}

// Each row is a command line the tool must refuse. changed copies the good conversion template and
// sets one entry. By the row names, index 3 is the video codec, indexes 5 and 11 are the
// qualities, and index 12, the last of 13, is the output path.
void TestEncoderFiles::wrongArgumentsGiveUsage_data()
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

void TestEncoderFiles::wrongArgumentsGiveUsage()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    const ToolRun run = runTool(arguments, folder.path());
    // Exit code 2 marks a usage error. The run must write "usage" on standard error and create
    // nothing in its working folder.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.out.contains(toolcontract::successMarker));
    QVERIFY(run.err.contains("usage"));
    QCOMPARE(folderContents(folder.path()), QStringList());
}

void TestEncoderFiles::engineMissing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("complaint");

    // The folders are static so that they outlive this data function: QtTest runs the rows after
    // it has returned, and folders local to it would already be deleted.
    static QTemporaryDir empty;
    static QTemporaryDir links;
    static QTemporaryDir copy;
    // Links named ffmpeg and ffprobe point at the tool itself, and the row expects "not found" for
    // them, while real copies of the tool expect the "another copy" complaint.
    QFile::link(toolPath(), links.filePath("ffmpeg"));
    QFile::link(toolPath(), links.filePath("ffprobe"));
    // Another copy of the tool looks like an engine; run as one, it must refuse, not recurse.
    QFile::copy(toolPath(), copy.filePath("ffmpeg"));
    QFile::copy(toolPath(), copy.filePath("ffprobe"));

    QTest::newRow("nothing on PATH") << empty.path() << QByteArray("not found");
    // The tool's own folder comes first on PATH, then an empty folder, and the expected result is
    // still "not found".
    QTest::newRow("only the tool's own folder")
        << testsupport::programDir() + QLatin1Char(':') + empty.path() << QByteArray("not found");
    QTest::newRow("links to the tool") << links.path() << QByteArray("not found");
    QTest::newRow("a copy of the tool") << copy.path() << QByteArray("another copy");
}

void TestEncoderFiles::engineMissing()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, complaint);
    // PATH is replaced by the row's value rather than extended, so no system ffmpeg or ffprobe is
    // reachable.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), path);
    QTemporaryDir folder;

    // Both the probe form and the conversion form must end the same way: no crash, a non-zero exit
    // code, nothing on standard output, the row's complaint on standard error, and an empty
    // folder.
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

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestEncoderFiles)
#include "tst_encoderfiles.moc"
