// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool's pure rules, in-process: quality scales, the cut-off rule, reading the probe's
// answer and planning the parts of a long video.
#include "encoder/media.h"
#include "encoder/plan.h"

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
    QTest::newRow("transport stream")
        << probeJson("mpegts", "60.0", video) << 2 << "no keyframe index";
    QTest::newRow("program stream") << probeJson("mpeg", "60.0", video) << 2 << "no keyframe index";
    QTest::newRow("too short") << probeJson("mov,mp4,m4a,3gp,3g2,mj2", "15.0", video) << 2
                               << "too short";
    QTest::newRow("sound alone") << probeJson("mov,mp4,m4a,3gp,3g2,mj2", "60.0", sound) << 2
                                 << "no video";
    QTest::newRow("sound starting a frame late")
        << probeJson("mov,mp4,m4a,3gp,3g2,mj2", "60.0",
                     video + ", " + R"({"index": 1, "codec_type": "audio", "codec_name": "aac",
                              "start_time": "0.040000"})")
        << 2 << "picture and sound start apart";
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

QTEST_GUILESS_MAIN(TestEncoderPlan)
#include "tst_encoderplan.moc"
