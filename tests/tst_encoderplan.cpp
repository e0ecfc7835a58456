// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool's pure rules, in-process: quality scales, the cut-off rule, reading the probe's
// answer and planning the parts of a long video.
#include "encoder/commandline.h"
#include "encoder/media.h"
#include "encoder/plan.h"
#include "encoder/reasons.h"

#include <QtTest>

using namespace encoder;

namespace {

// A probe answer as ffprobe's JSON writer gives it.
QByteArray probeJson(const QString &format, const QString &duration, const QString &streams)
{
    return QStringLiteral(R"({"format": {"format_name": "%1", "duration": "%2",
                          "start_time": "0.000000"}, "streams": [%3]})")
        .arg(format, duration, streams)
        .toUtf8();
}

QString stream(int index, const QString &type, const QString &codec, const QString &extra = {})
{
    return QStringLiteral(R"({"index": %1, "codec_type": "%2", "codec_name": "%3",
                          "start_time": "0.000000"%4})")
        .arg(index)
        .arg(type, codec, extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
}

} // namespace

class TestEncoderPlan : public QObject
{
    Q_OBJECT

private slots:
    void namesDrivesRefuse_data();
    void namesDrivesRefuse();
    void qualityScales_data();
    void qualityScales();
    void endsEarly_data();
    void endsEarly();
    void readsTheProbe();
    void statedDuration_data();
    void statedDuration();
    void whyOnePass_data();
    void whyOnePass();
    void parts_data();
    void parts();
    void partsAroundKeyframes_data();
    void partsAroundKeyframes();
    void seekPartsAtKeyframesOrTargets_data();
    void seekPartsAtKeyframesOrTargets();
    void partCommands_data();
    void partCommands();
    void onePassThreads_data();
    void onePassThreads();
    void reasonsInPlainWords_data();
    void reasonsInPlainWords();
};

void TestEncoderPlan::qualityScales_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("quantiser");
    QTest::addColumn<int>("kbps");

    // The README's table.
    const int rows[][3] = {{0, 31, 64},  {10, 24, 75}, {20, 18, 89}, {30, 14, 104}, {40, 10, 123},
                           {50, 8, 144}, {60, 6, 170}, {70, 4, 200}, {80, 3, 235},  {90, 3, 276},
                           {99, 2, 320}, {-5, 31, 64}, {150, 2, 320}};
    for (const auto &row : rows)
        QTest::addRow("%d", row[0]) << row[0] << row[1] << row[2];
}

void TestEncoderPlan::qualityScales()
{
    QFETCH(int, quality);
    QFETCH(int, quantiser);
    QFETCH(int, kbps);
    QCOMPARE(videoQuantiser(quality), quantiser);
    QCOMPARE(audioBitrateKbps(quality), kbps);
}

void TestEncoderPlan::endsEarly_data()
{
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("converted");
    QTest::addColumn<bool>("early");

    QTest::newRow("whole") << 120.0 << 120.0 << false;
    QTest::newRow("a frame short") << 120.0 << 119.96 << false;
    QTest::newRow("within a second and a per cent") << 120.0 << 117.9 << false;
    QTest::newRow("just beyond") << 120.0 << 117.7 << true;
    QTest::newRow("36 of 120 s") << 120.0 << 36.0 << true;
    QTest::newRow("nothing of 6 s") << 6.0 << 0.0 << true;
    QTest::newRow("nothing stated") << -1.0 << 0.0 << false;
}

void TestEncoderPlan::endsEarly()
{
    QFETCH(double, expected);
    QFETCH(double, converted);
    QFETCH(bool, early);
    QCOMPARE(encoder::endsEarly(expected, converted), early);
}

// The streams a conversion keeps, told apart from those it leaves out.
void TestEncoderPlan::readsTheProbe()
{
    const MediaInfo info = parseProbe(
        probeJson("matroska,webm", "12.500000",
                  stream(0, "video", "mjpeg",
                         R"("disposition": {"attached_pic": 1, "timed_thumbnails": 0})")
                      + ", " + stream(1, "video", "h264", R"("avg_frame_rate": "30000/1001")")
                      + ", " + stream(2, "audio", "aac", R"("tags": {"title": "Main"})") + ", "
                      + stream(3, "subtitle", "hdmv_pgs_subtitle") + ", "
                      + stream(4, "audio", "opus") + ", " + stream(5, "subtitle", "subrip") + ", "
                      + stream(6, "attachment", "ttf")),
        "stream");
    QVERIFY(info.readable);
    QCOMPARE(info.formatName, QStringLiteral("matroska,webm"));
    QCOMPARE(info.duration, 12.5);
    QVERIFY(info.durationFromHeader);
    QVERIFY(info.video());
    QCOMPARE(info.video()->index, 1);
    QCOMPARE(info.video()->frameRate, 30000.0 / 1001);
    QCOMPARE(info.audio().size(), 2);
    QCOMPARE(info.audio().first().title, QStringLiteral("Main"));
    QCOMPARE(info.textSubtitles().size(), 1);
    QCOMPARE(info.textSubtitles().first().index, 5);

    QVERIFY(!parseProbe("not json", "stream").readable);
    const MediaInfo song = parseProbe(
        probeJson("mp3", "200.0",
                  stream(0, "audio", "mp3") + ", "
                      + stream(1, "video", "png", R"("disposition": {"attached_pic": 1})")),
        "bit rate");
    QVERIFY(!song.video());
    QVERIFY(song.hasAudio());
    QVERIFY(!song.durationFromHeader);
}

void TestEncoderPlan::statedDuration_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<double>("stated");

    QTest::newRow("container's duration") << probeJson(
        "mov,mp4,m4a,3gp,3g2,mj2", "30.0", stream(0, "video", "h264", R"("duration": "30.0")"))
                                          << QByteArray("stream") << 30.0;
    QTest::newRow("read off the timestamps")
        << probeJson("mpegts", "30.0", stream(0, "video", "h264", R"("duration": "30.0")"))
        << QByteArray("pts") << -1.0;
    // The header's 150 frames at 25 a second, though the data ends after 0.72 s.
    QTest::newRow("AVI cut short")
        << probeJson("avi", "0.72",
                     stream(0, "video", "mpeg4",
                            R"("duration": "0.72", "nb_frames": "150", "avg_frame_rate": "25/1")"))
        << QByteArray("stream") << 6.0;
    // Trimmed without encoding again: 600 frames held, an edit list plays 22.7 s of them.
    QTest::newRow("MP4 trimmed, edit list")
        << probeJson("mov,mp4,m4a,3gp,3g2,mj2", "22.7",
                     stream(0, "video", "h264",
                            R"("duration": "22.7", "nb_frames": "600", "avg_frame_rate": "25/1")"))
        << QByteArray("stream") << 22.7;
    QTest::newRow("MP4 whose count agrees")
        << probeJson("mov,mp4,m4a,3gp,3g2,mj2", "15.64",
                     stream(0, "video", "h264",
                            R"("duration": "15.6", "nb_frames": "391", "avg_frame_rate": "25/1")"))
        << QByteArray("stream") << 15.64;
}

void TestEncoderPlan::statedDuration()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, source);
    QFETCH(double, stated);
    QCOMPARE(parseProbe(json, source).statedDuration(), stated);
}

void TestEncoderPlan::whyOnePass_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("cores");
    QTest::addColumn<QString>("why");

    const QString video = stream(0, "video", "h264", R"("avg_frame_rate": "25/1")");
    const QString sound = stream(1, "audio", "aac");
    QTest::newRow("long MP4 on two cores")
        << probeJson("mov,mp4,m4a,3gp,3g2,mj2", "60.0", video + ", " + sound) << 2 << QString();
    QTest::newRow("Matroska") << probeJson("matroska,webm", "60.0", video) << 8 << QString();
    QTest::newRow("one core") << probeJson("mov,mp4,m4a,3gp,3g2,mj2", "60.0", video) << 1
                              << "one core";
    // Without a keyframe index the engine still seeks by timestamps; raw streams have none.
    for (const char *format : {"avi", "asf", "flv", "mpeg", "mpegts"})
        QTest::newRow(format) << probeJson(format, "60.0", video) << 2 << QString();
    QTest::newRow("raw MPEG-2 video")
        << probeJson("mpegvideo", "60.0", video) << 2 << "no way to seek in mpegvideo";
    QTest::newRow("too short") << probeJson("mov,mp4,m4a,3gp,3g2,mj2", "15.0", video) << 2
                               << "too short";
    QTest::newRow("sound alone") << probeJson("mov,mp4,m4a,3gp,3g2,mj2", "60.0", sound) << 2
                                 << "no video";
    QTest::newRow("sound starting a frame late")
        << probeJson("mov,mp4,m4a,3gp,3g2,mj2", "60.0",
                     video + ", " + R"({"index": 1, "codec_type": "audio", "codec_name": "aac",
                              "start_time": "0.040000"})")
        << 2 << "picture and sound start apart";
    // Cut by timestamps, the first part starts as a one pass does: a small gap is no matter, a
    // large one is left to the one pass.
    const auto soundAt = [&](const char *start) {
        return probeJson("mpegts", "60.0",
                         video + ", "
                             + QStringLiteral(R"({"index": 1, "codec_type": "audio",
                              "codec_name": "ac3", "start_time": "%1"})")
                                   .arg(QLatin1String(start)));
    };
    QTest::newRow("transport stream, sound a frame late") << soundAt("0.040000") << 2 << QString();
    QTest::newRow("transport stream, sound 2 s late")
        << soundAt("2.000000") << 2 << "picture and sound start apart";
}

void TestEncoderPlan::whyOnePass()
{
    QFETCH(QByteArray, json);
    QFETCH(int, cores);
    QFETCH(QString, why);
    QCOMPARE(encoder::whyOnePass(parseProbe(json, "stream"), cores), why);
}

void TestEncoderPlan::parts_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("cores");
    QTest::addColumn<QList<double>>("atOrBefore");    // per target; negative: none
    QTest::addColumn<QList<double>>("aheadOrBefore"); // per target
    QTest::addColumn<QList<double>>("starts");        // the parts' starts; empty: one pass

    QTest::newRow("two cores, keyframe on the target")
        << 30.0 << 2 << QList<double>{15.0} << QList<double>{15.0} << QList<double>{0, 15};
    QTest::newRow("the nearer of the two")
        << 30.0 << 2 << QList<double>{10.0} << QList<double>{16.0} << QList<double>{0, 16};
    QTest::newRow("four cores") << 40.0 << 4 << QList<double>{9.5, 20.0, 29.0}
                                << QList<double>{11.0, 20.0, 30.5}
                                << QList<double>{0, 9.5, 20, 30.5};
    QTest::newRow("cores limited by the length")
        << 20.0 << 8 << QList<double>{10.0} << QList<double>{10.0} << QList<double>{0, 10};
    QTest::newRow("only the first keyframe")
        << 30.0 << 2 << QList<double>{0.0} << QList<double>{0.0} << QList<double>();
    QTest::newRow("no keyframe found")
        << 30.0 << 2 << QList<double>{-1.0} << QList<double>{-1.0} << QList<double>();
    QTest::newRow("keyframes not rising") << 40.0 << 4 << QList<double>{12.0, 11.0, 30.0}
                                          << QList<double>{12.0, 11.0, 30.0} << QList<double>();
    QTest::newRow("last part too short")
        << 30.0 << 2 << QList<double>{28.0} << QList<double>{28.0} << QList<double>();
}

void TestEncoderPlan::parts()
{
    QFETCH(double, duration);
    QFETCH(int, cores);
    QFETCH(QList<double>, atOrBefore);
    QFETCH(QList<double>, aheadOrBefore);
    QFETCH(QList<double>, starts);

    const QList<double> targets = splitTargets(duration, cores);
    QCOMPARE(targets.size(), atOrBefore.size());
    const QList<Part> parts =
        planParts(nearestKeyframes(targets, atOrBefore, aheadOrBefore), duration);
    QList<double> found;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        found << parts.at(i).start;
        // Each part ends where the next begins; the last runs to the end.
        QCOMPARE(parts.at(i).end, i + 1 < parts.size() ? parts.at(i + 1).start : -1.0);
    }
    QCOMPARE(found, starts);
}

void TestEncoderPlan::partsAroundKeyframes_data()
{
    QTest::addColumn<QList<double>>("found");      // keyframes on the input's own timeline
    QTest::addColumn<QList<double>>("starts");     // per part after the first; empty: one pass
    QTest::addColumn<QList<double>>("decodeFrom"); // per part after the first

    // A 30 s transport stream starting at 1.4 s, two cores: one target, 15 s in, decoded from
    // at most 3.75 s before it, looked around within 7.5 s; the file's first keyframe is found
    // too and never counts. The part starts at the target itself, decoded from the last
    // keyframe before it.
    QTest::newRow("the last keyframe before the target")
        << QList<double>{1.48, 14.4, 16.4, 18.4} << QList<double>{15.0} << QList<double>{15.0};
    QTest::newRow("in any order") << QList<double>{18.4, 12.4, 1.48, 14.4} << QList<double>{15.0}
                                  << QList<double>{13.0};
    // Keyframes further apart, as Xvid writes them: the part starts at the nearest one.
    QTest::newRow("none close enough before")
        << QList<double>{1.48, 10.0, 16.5} << QList<double>{15.1} << QList<double>{15.1};
    QTest::newRow("only after the target")
        << QList<double>{1.48, 16.5, 18.0} << QList<double>{15.1} << QList<double>{15.1};
    QTest::newRow("every 8 s") << QList<double>{1.4, 9.36, 17.28, 25.2} << QList<double>{15.88}
                               << QList<double>{15.88};
    QTest::newRow("the one before is nearer")
        << QList<double>{1.4, 10.4, 22.9} << QList<double>{9.0} << QList<double>{9.0};
    QTest::newRow("too far either side")
        << QList<double>{1.4, 7.0, 24.0} << QList<double>() << QList<double>();
    QTest::newRow("a part would be too short")
        << QList<double>{1.4, 4.4, 24.4} << QList<double>() << QList<double>();
    QTest::newRow("nothing found") << QList<double>() << QList<double>() << QList<double>();
}

// The parts start at the targets, for parts of even length, and are decoded from the last
// keyframe before, whatever order the search gives; where that is too far back, at the nearest
// keyframe.
void TestEncoderPlan::partsAroundKeyframes()
{
    QFETCH(QList<double>, found);
    QFETCH(QList<double>, starts);
    QFETCH(QList<double>, decodeFrom);
    const double start = 1.4;
    const KeyframeSearch search = keyframeSearch(30.0, 2);
    QCOMPARE(search.targets, QList<double>{15.0});
    QCOMPARE(search.searchTimes(start, Cut::Select), QList<double>{16.4});
    QCOMPARE(search.searchTimes(start, Cut::Seek), (QList<double>{16.4, 20.15}));
    QCOMPARE(search.reach, 7.5);
    const QList<Part> parts = search.parts(found, start, 30.0, Cut::Select);
    QList<double> planned;
    QList<double> plannedStarts;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QCOMPARE(parts.at(i - 1).end, parts.at(i).start);
        plannedStarts << std::round(parts.at(i).start * 100) / 100;
        planned << std::round(parts.at(i).decodeFrom * 100) / 100;
    }
    QCOMPARE(plannedStarts, starts);
    QCOMPARE(planned, decodeFrom);
    if (!parts.isEmpty())
        QCOMPARE(parts.last().end, -1.0);
}

void TestEncoderPlan::seekPartsAtKeyframesOrTargets_data()
{
    QTest::addColumn<QList<double>>("found");  // at or before the target, and the window past it
    QTest::addColumn<QList<double>>("starts"); // per part after the first; empty: one pass

    // A 30 s MP4 starting at 0, two cores: one target, 15 s in; a window of 3.75 s, a reach of
    // 7.5 s.
    QTest::newRow("a keyframe on the target") << QList<double>{15.0, 15.0} << QList<double>{15.0};
    QTest::newRow("just after the target") << QList<double>{14.0, 15.2} << QList<double>{15.2};
    // Decoding the second before costs less than parts a second apart.
    QTest::newRow("a keyframe 1 s before: at the target")
        << QList<double>{14.0, 18.0} << QList<double>{15.0};
    QTest::newRow("2 s after, 5 s before: after")
        << QList<double>{10.0, 17.0} << QList<double>{17.0};
    // x264's and x265's default at 25 frames a second: keyframes 10 s apart.
    QTest::newRow("keyframes 10 s apart: at the target")
        << QList<double>{10.0, 10.0} << QList<double>{15.0};
    QTest::newRow("the one before just within reach")
        << QList<double>{7.5, 7.5} << QList<double>{15.0};
    QTest::newRow("the one before beyond reach: at it")
        << QList<double>{5.0, 5.0} << QList<double>{5.0};
    QTest::newRow("none found") << QList<double>{-1.0, -1.0} << QList<double>();
}

// A seek lands on a keyframe exactly, or past it, the engine decoding from the keyframe before:
// the parts start at the targets, for parts of even length, unless a keyframe lies much nearer
// than the one before.
void TestEncoderPlan::seekPartsAtKeyframesOrTargets()
{
    QFETCH(QList<double>, found);
    QFETCH(QList<double>, starts);
    const KeyframeSearch search = keyframeSearch(30.0, 2);
    const QList<Part> parts = search.parts(found, 0.0, 30.0, Cut::Seek);
    QList<double> planned;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QCOMPARE(parts.at(i - 1).end, parts.at(i).start);
        planned << parts.at(i).start;
    }
    QCOMPARE(planned, starts);
}

void TestEncoderPlan::partCommands_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("start");      // the file's start time
    QTest::addColumn<double>("firstFrame"); // its first picture's
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected"); // pieces of the command line, in order
    QTest::addColumn<QStringList>("absent");

    const int seek = int(Cut::Seek);
    const int select = int(Cut::Select);
    const QString mp4 = "mov,mp4,m4a,3gp,3g2,mj2";
    // Parts from 0 to 10.0000019 s, from there to 20 s, from there to the end; 25 frames a
    // second. Each part decodes and encodes on one thread.
    QTest::newRow("seek: the first part ends half a frame before the next keyframe")
        << mp4 << 0.0 << 0.0 << seek << 0 << QStringList{"-to 9.980001 -threads 1 -i file:in"}
        << QStringList{"-ss", "select", "-copyts"};
    QTest::newRow("seek: a start floored to the microsecond")
        << mp4 << 0.0 << 0.0 << seek << 1
        << QStringList{"-ss 10.000001 -to 19.980000 -threads 1 -i"} << QStringList{"select"};
    QTest::newRow("seek: the last part to the end")
        << mp4 << 0.0 << 0.0 << seek << 2 << QStringList{"-ss 20.000000 -threads 1 -i"}
        << QStringList{"-to"};
    // The first part reads as a one pass; its end counts from the engine's own start.
    QTest::newRow("select: the first part of an AVI")
        << "avi" << 0.0 << 0.04 << select << 0
        << QStringList{"-to 10.500001 -threads 1 -i", "-vf select='lt(t,9.990002)',scale="}
        << QStringList{"-copyts", "-ss", "setpts", "-fps_mode"};
    QTest::newRow("select: the first part of a program stream")
        << "mpeg" << 0.529089 << 0.54 << select << 0
        << QStringList{"-to 10.500001 -threads 1 -i", "select='lt(t,9.979091)'"}
        << QStringList{"-copyts", "-ss"};
    // The others decode from half a second before the keyframe before them, keep their frames
    // by the input's timestamps, and start at zero with no frame made up.
    QTest::newRow("select: a middle part")
        << "mpegts" << 1.4 << 1.48 << select << 1
        << QStringList{"-copyts -ss 9.100000 -to 20.500000 -threads 1 -i",
                       "select='gte(t,11.390002)*lt(t,21.390000)',setpts=PTS-STARTPTS,scale=",
                       "-fps_mode passthrough -threads 1"}
        << QStringList();
    QTest::newRow("select: the last part")
        << "flv" << 0.057 << 0.08 << select << 2
        << QStringList{"-copyts -ss 18.700000 -threads 1 -i", "select='gte(t,20.047000)',setpts"}
        << QStringList{"-to"};
}

// The parts' command lines, with the rounding of their boundaries.
void TestEncoderPlan::partCommands()
{
    QFETCH(QString, format);
    QFETCH(double, start);
    QFETCH(double, firstFrame);
    QFETCH(int, cut);
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);

    Job job;
    job.input = "in";
    job.quantiser = "8";
    job.info = parseProbe(
        probeJson(format, "30.0", stream(0, "video", "h264", R"("avg_frame_rate": "25/1")")),
        "stream");
    job.info.start = start;
    const QList<Part> parts{{0, 10.0000019, 0}, {10.0000019, 20, 9.6}, {20, -1, 19.2}};
    const QString command =
        partCommand(job, parts, index, Cut(cut), firstFrame, "out").join(QLatin1Char(' '));
    qsizetype at = 0;
    for (const QString &piece : expected) {
        const qsizetype found = command.indexOf(piece, at);
        QVERIFY2(found >= 0, qPrintable(piece + QStringLiteral(" not in order in ") + command));
        at = found + piece.size();
    }
    for (const QString &piece : absent)
        QVERIFY2(!command.contains(piece), qPrintable(piece + QStringLiteral(" in ") + command));
    QVERIFY(command.endsWith("-progress pipe:1 -f mp4 file:out"));
}

void TestEncoderPlan::onePassThreads_data()
{
    QTest::addColumn<bool>("oneThread");
    QTest::addColumn<bool>("probed"); // the one pass after the probe, or the plain one before
    QTest::addColumn<QString>("expected");

    QTest::newRow("the machine's cores, plain") << false << false << "-y -i file:in -map";
    QTest::newRow("the machine's cores, probed") << false << true << "-y -i file:in -map";
    QTest::newRow("one core, plain")
        << true << false << "-y -threads 1 -i file:in -map 0:V:0? -map 0:a? -vf";
    QTest::newRow("one core, probed") << true << true << "-y -threads 1 -i file:in -map 0:0 -vf";
}

// Given one core, a one pass decodes and encodes on one thread; otherwise the engine chooses.
void TestEncoderPlan::onePassThreads()
{
    QFETCH(bool, oneThread);
    QFETCH(bool, probed);
    QFETCH(QString, expected);

    Job job;
    job.input = "in";
    job.quantiser = "8";
    job.bitrate = "144k";
    job.oneThread = oneThread;
    job.info = parseProbe(probeJson("avi", "30.0", stream(0, "video", "mpeg4")), "stream");
    const QString command = (probed ? onePassAsProbed(job, "out") : onePassBeforeProbe(job, "out"))
                                .join(QLatin1Char(' '));
    QVERIFY2(command.contains(expected), qPrintable(command));
    QCOMPARE(command.count("-threads 1"), oneThread ? 2 : 0);
    QVERIFY2(!oneThread || command.contains("-q:v 8 -threads 1 -c:a"), qPrintable(command));
}

void TestEncoderPlan::reasonsInPlainWords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("engineSays"); // the probe's or the engines' last lines
    QTest::addColumn<QString>("expected");

    const QString input = "/videos/holiday: part 1.avi";
    const QString scratch = "/proc/4242/fd/5/";
    QTest::newRow("not a video") << "unreadable"
                                 << "file:" + input + ": Invalid data found when processing input"
                                 << "not a video file, or damaged (Invalid data found when "
                                    "processing input)";
    QTest::newRow("no right to read") << "unreadable"
                                      << "file:" + input + ": Permission denied"
                                      << "the file cannot be read: you have no permission to "
                                         "read it (Permission denied)";
    QTest::newRow("empty") << "empty"
                           << "file:" + input + ": Invalid data found when processing input"
                           << "the file is empty";
    QTest::newRow("gone") << "gone"
                          << "file:" + input + ": No such file or directory"
                          << "the file is gone: it was moved or deleted (No such file or "
                             "directory)";
    QTest::newRow("no streams") << "unreadable"
                                << "neither picture nor sound"
                                << "the file holds neither picture nor sound";
    QTest::newRow("fails halfway")
        << "failed"
        << "Error while decoding stream #0:0 of file:" + input + ": Invalid data"
        << "the file could not be converted: it may be damaged (Error while decoding stream #0:0 "
           "of the file: Invalid data)";
    QTest::newRow("fails silently") << "failed"
                                    << ""
                                    << "the file could not be converted: it may be damaged "
                                       "(FFmpeg ended with an error)";
    QTest::newRow("disk full") << "output"
                               << "[aac @ 0x5]\nfile:" + scratch
                                      + "result.mp4: No space left on device"
                               << "the output folder is full (No space left on device)";
    QTest::newRow("quota") << "output"
                           << "Disk quota exceeded"
                           << "your disk quota for the output folder is used up (Disk quota "
                              "exceeded)";
    QTest::newRow("read-only disk") << "output"
                                    << "file:" + scratch + "part0.mp4: Read-only file system"
                                    << "the output folder is on a read-only disk (Read-only file "
                                       "system)";
    QTest::newRow("other output error")
        << "output"
        << "file:" + scratch + "result.mp4: Input/output error\nConversion failed!"
        << "the output could not be written (Input/output error)";
    QTest::newRow("input error is no output fault")
        << "output"
        << "file:" + input + ": Invalid data found when processing input"
        << "";
    QTest::newRow("cut short") << "early"
                               << "36.4 120"
                               << "the file ends after 36 s of 120 s: "
                                  "it was cut short";
    QTest::newRow("cut short clip") << "early"
                                    << "0 3"
                                    << "the file ends after 0.0 s of 3.0 s: "
                                       "it was cut short";
}

// Reasons say what happened in plain words, the engine's own line after them without the
// "file:" protocol or the tool's own paths.
void TestEncoderPlan::reasonsInPlainWords()
{
    QFETCH(QString, kind);
    QFETCH(QString, engineSays);
    QFETCH(QString, expected);

    const QString input = "/videos/holiday: part 1.avi";
    const QString scratch = "/proc/4242/fd/5/";
    const QString line = engineLineForUser(engineSays.split('\n').last(), input, scratch);
    QString reason;
    if (kind == "unreadable")
        reason = unreadableReason(line, true, 1000);
    else if (kind == "empty")
        reason = unreadableReason(line, true, 0);
    else if (kind == "gone")
        reason = unreadableReason(line, false, 0);
    else if (kind == "failed")
        reason = conversionFailedReason(line);
    else if (kind == "output")
        reason = outputFaultReason(engineSays, scratch);
    else
        reason = endsEarlyReason(engineSays.section(' ', 0, 0).toDouble(),
                                 engineSays.section(' ', 1, 1).toDouble());
    QCOMPARE(reason, expected);
    QVERIFY(!reason.contains("file:/") && !reason.contains(scratch));
}

void TestEncoderPlan::namesDrivesRefuse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refused");
    QTest::newRow("plain") << "clip.mp4" << QString();
    QTest::newRow("spaces and accents") << "Ferien am Meer é.mp4" << QString();
    QTest::newRow("colon") << "a:b.mp4"
                           << ":";
    QTest::newRow("question mark") << "q?.mp4"
                                   << "?";
    QTest::newRow("each once, in order") << "a*b|c*\\d\".mp4"
                                         << "*|\\\"";
    QTest::newRow("a control character") << "tab\there.mp4"
                                         << "\t";
}

// The names that FAT, exFAT and NTFS drives cannot hold, and how the reason names them.
void TestEncoderPlan::namesDrivesRefuse()
{
    QFETCH(QString, name);
    QFETCH(QString, refused);
    QCOMPARE(encoder::charactersRefusedByDrives(name), refused);
    if (!refused.isEmpty())
        QVERIFY(encoder::nameRefusedReason(name).startsWith(
            "the drive cannot hold the name " + name
            + ": USB drives and memory cards (FAT, exFAT, "
              "NTFS) take no "));
}

QTEST_GUILESS_MAIN(TestEncoderPlan)
#include "tst_encoderplan.moc"
