// SPDX-License-Identifier: GPL-3.0-or-later
// The pure pieces of the program's dealings with its tool: argument list, probe answer, names.
#include "conversion/conversionthread.h"
#include "platform/helpercontract.h"
#include "platform/toolcontract.h"

#include <QtTest>

// Each data function fills a table whose rows run the matching test slot once each; all the checks
// here call pure functions, so no window or tool process is started.
class TestToolContract : public QObject
{
    Q_OBJECT

private slots:
    void conversionArguments_data();
    void conversionArguments();
    void otherShapesAreNoConversion_data();
    void otherShapesAreNoConversion();
    void probeAnswer_data();
    void probeAnswer();
    void helperAnswers_data();
    void helperAnswers();
    void helperSessionLines_data();
    void helperSessionLines();
    void outputFileName_data();
    void outputFileName();
};

// The rows carry "##", quotes, angle brackets, blanks and a leading dash inside the paths, so a
// path is only right if it comes back as a single entry, unchanged and unparsed.
void TestToolContract::conversionArguments_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("output");

    QTest::newRow("example") << "/In/a.avi" << 50 << "/Out/a.mp4";
    QTest::newRow("quality 0") << "/In/a.avi" << 0 << "/Out/a.mp4";
    QTest::newRow("placeholders inside the paths")
        << "/In/a##b \">\".avi" << 99 << "/Out/\"<\" ##.mp4";
    QTest::newRow("blanks and a leading dash") << "-i x.avi" << 7 << "-vcodec out.mp4";
}

// One entry per token; each path whole, never searched again; the tool reads back what was put in.
void TestToolContract::conversionArguments()
{
    QFETCH(QString, input);
    QFETCH(int, quality);
    QFETCH(QString, output);

    const QStringList arguments = toolcontract::conversionArguments(input, quality, output);
    const QString q = QString::number(quality);
    // The list holds 13 entries: the input at index 1, the codec at index 3, the same quality text
    // at indexes 5 and 11, and the output last at index 12; the rows of
    // otherShapesAreNoConversion_data rely on these positions.
    QCOMPARE(arguments, (QStringList{"-i", input, "-vcodec", "mpeg4", "-aq", q, "-acodec", "aac",
                                     "-strict", "experimental", "-aq", q, output}));

    // Reading the list back must give every value that was put in; both quality fields are
    // compared with q because both "-aq" entries carry the same number.
    toolcontract::ConversionCall call;
    QVERIFY(toolcontract::matchConversion(arguments, &call));
    QCOMPARE(call.inputPath, input);
    QCOMPARE(call.videoQuality, q);
    QCOMPARE(call.audioQuality, q);
    QCOMPARE(call.outputPath, output);
}

void TestToolContract::otherShapesAreNoConversion_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Every bad shape is built from one good list, so each row differs from a real conversion in
    // exactly one way; changed copies the list before replacing one entry.
    const QStringList good = toolcontract::conversionArguments("in.avi", 50, "out.mp4");
    const auto changed = [&good](int index, const QString &value) {
        QStringList arguments = good;
        arguments[index] = value;
        return arguments;
    };
    QTest::newRow("the probe") << toolcontract::probeArguments("in.avi");
    // mid(0, 12) drops only the output path, and appending "x" adds a fourteenth entry;
    // matchConversion must refuse both, so it checks the count, not just the prefix.
    QTest::newRow("one entry short") << good.mid(0, 12);
    QTest::newRow("one entry more") << good + QStringList{"x"};
    QTest::newRow("another codec") << changed(3, "h264");
    QTest::newRow("empty input") << changed(1, "");
    // An empty path at the input or output position is refused even though the count and the fixed
    // entries are right.
    QTest::newRow("empty output") << changed(12, "");
}

void TestToolContract::otherShapesAreNoConversion()
{
    QFETCH(QStringList, arguments);
    toolcontract::ConversionCall call;
    QVERIFY(!toolcontract::matchConversion(arguments, &call));
}

void TestToolContract::probeAnswer_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<qlonglong>("seconds");

    // The first two rows round-trip what probeAnswer writes; 4294967295 is the largest unsigned
    // 32-bit value, so the parse must hold it in a wider type without wrapping.
    QTest::newRow("as the tool prints it")
        << QString::fromLatin1(toolcontract::probeAnswer(3725)) << 3725LL;
    QTest::newRow("largest") << QString::fromLatin1(toolcontract::probeAnswer(4294967295u))
                             << 4294967295LL;
    // The expected values trace the parse: "Duration: $42$ s" reads 42 from between the dollars,
    // "$7$ and $8$" leaves "7$ and $8" between the first and last dollar and gives 0, text with no
    // dollar is read whole, text after a lone dollar is read, blanks are tolerated, and a fraction
    // or nothing gives 0.
    QTest::newRow("text around") << "Duration: $42$ s\n" << 42LL;
    QTest::newRow("first and last dollar") << "$7$ and $8$" << 0LL;
    QTest::newRow("no dollar") << "42\n" << 42LL;
    QTest::newRow("one dollar") << "length$125" << 125LL;
    QTest::newRow("blanks") << "$ 61\n$" << 61LL;
    QTest::newRow("fraction") << "$12.5$" << 0LL;
    QTest::newRow("negative") << "$-5$" << -5LL;
    QTest::newRow("nothing") << "" << 0LL;
}

void TestToolContract::probeAnswer()
{
    QFETCH(QString, output);
    QFETCH(qlonglong, seconds);
    QCOMPARE(toolcontract::parseProbeAnswer(output), seconds);
}

void TestToolContract::helperAnswers_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("answer");

    // answerLine with std::nullopt writes a line that parses but is marked unknown with an empty
    // answer; a known line carries the seconds in the dollar form that parseProbeAnswer reads.
    QTest::newRow("seconds") << helpercontract::answerLine(3, 125) << true << qsizetype(3)
                             << true << QStringLiteral("$125$");
    QTest::newRow("cannot tell") << helpercontract::answerLine(0, std::nullopt) << true
                                 << qsizetype(0) << false << QString();
    // For refused lines parsed is false and the test returns early, so the index, known and answer
    // columns of these rows are never compared.
    QTest::newRow("no index") << QByteArray("$12$\n") << false << qsizetype(-1) << false
                              << QString();
    QTest::newRow("negative index")
        << QByteArray("-1 $12$\n") << false << qsizetype(-1) << false << QString();
    QTest::newRow("a field too many")
        << QByteArray("1 $12$ x\n") << false << qsizetype(-1) << false << QString();
    QTest::newRow("cut off") << QByteArray("7") << false << qsizetype(-1) << false << QString();
}

// The adding helper's lines, written by the helper and read by the window.
void TestToolContract::helperAnswers()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, parsed);
    QFETCH(qsizetype, index);
    QFETCH(bool, known);
    QFETCH(QString, answer);
    const std::optional<helpercontract::Answer> read = helpercontract::parseAnswerLine(line);
    QCOMPARE(read.has_value(), parsed);
    if (!read)
        return;
    QCOMPARE(read->index, index);
    QCOMPARE(read->known, known);
    QCOMPARE(read->answer, answer);
    // Only the "seconds" row is known, so its answer must parse back to the 125 it was written
    // with.
    if (known)
        QCOMPARE(toolcontract::parseProbeAnswer(read->answer), 125);
}

namespace {

// QString::number keeps six significant digits and drops trailing zeros: 4.0 becomes "4" and
// 3.966667 becomes "3.96667", which the expected texts below depend on.
QString timesText(const QList<double> &times)
{
    QStringList texts;
    for (const double time : times)
        texts << QString::number(time);
    return texts.join(QLatin1Char(','));
}

// A session line as read back by the side it is for, in words; empty for another shape.
QString readBack(const QByteArray &line)
{
    // parseStreamsLine returns an optional inside an optional: the outer one says the line has the
    // streams shape, and an empty inner one means the writer sent streams unknown.
    if (const auto streams = helpercontract::parseStreamsLine(line)) {
        return *streams ? QStringLiteral("streams %1 from %2")
                              .arg(QString::fromUtf8((*streams)->json),
                                   QString::fromUtf8((*streams)->durationSource))
                        : QStringLiteral("streams unknown");
    }
    // The three parsers are tried in turn and the first that accepts the line decides the words; a
    // line none accepts gives an empty string, which the rows use as "refused".
    if (const auto question = helpercontract::parseQuestionLine(line)) {
        if (question->kind == helpercontract::KeyframeQuestion::Before)
            return QStringLiteral("before %1: %2")
                .arg(question->videoIndex)
                .arg(timesText(question->times));
        // Only an Around question prints its before and after values; a Before question is read
        // back with its stream index and times alone.
        return QStringLiteral("around %1 (%2, %3): %4")
            .arg(question->videoIndex)
            .arg(question->before)
            .arg(question->after)
            .arg(timesText(question->times));
    }
    if (const auto keyframes = helpercontract::parseKeyframesLine(line))
        return QStringLiteral("keyframes: ") + timesText(*keyframes);
    return QString();
}

} // namespace

void TestToolContract::helperSessionLines_data()
{
    using helpercontract::KeyframeQuestion;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("read");

    QTest::newRow("streams") << helpercontract::streamsLine(
        helpercontract::Streams{R"({"format": {"duration": "2.5"}})", "format duration"})
                             << R"(streams {"format": {"duration": "2.5"}} from format duration)";
    QTest::newRow("streams unknown") << helpercontract::streamsLine(std::nullopt)
                                     << QStringLiteral("streams unknown");
    QTest::newRow("streams cut off") << QByteArray("streams\n") << QString();
    QTest::newRow("keyframes before")
        << helpercontract::questionLine({KeyframeQuestion::Before, 0, 0, 0, {4.0, 8.25}})
        << QStringLiteral("before 0: 4,8.25");
    QTest::newRow("keyframes around")
        << helpercontract::questionLine({KeyframeQuestion::Around, 1, 1.5, 0.5, {10.0}})
        << QStringLiteral("around 1 (1.5, 0.5): 10");
    // Each of these rows is one field short, of an unknown kind, or has a non-numeric index, and
    // all three parsers must refuse it.
    QTest::newRow("around without its window") << QByteArray("around 1 1.5\n") << QString();
    QTest::newRow("question of another kind") << QByteArray("after 0 1\n") << QString();
    QTest::newRow("no stream index") << QByteArray("before x 1\n") << QString();
    QTest::newRow("keyframes, one not found")
        << helpercontract::keyframesLine({-1.0, 3.966667}) << QStringLiteral("keyframes: -1,3.96667");
    // An empty keyframe list still makes a valid line, read back as the label with no times.
    QTest::newRow("no keyframes") << helpercontract::keyframesLine({})
                                  << QStringLiteral("keyframes: ");
    QTest::newRow("keyframes garbled") << QByteArray("keyframes 1 x\n") << QString();
}

// The session's lines, written by one side and read by the other.
void TestToolContract::helperSessionLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, read);
    QCOMPARE(readBack(line), read);
    // A line that reads back must end in exactly one newline, so every message is one whole line
    // of the session.
    if (!read.isEmpty())
        QVERIFY(line.endsWith('\n') && line.count('\n') == 1);
}

void TestToolContract::outputFileName_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");

    // The text after the last dot is replaced by a lowercase "mp4": "clip.MP4" becomes "clip.mp4",
    // "clip." gains "mp4", and a name with no dot is left as it is.
    QTest::newRow("one extension") << "clip.avi"
                                   << "clip.mp4";
    QTest::newRow("two dots") << "my.holiday.avi"
                              << "my.holiday.mp4";
    QTest::newRow("capitals") << "clip.MP4"
                              << "clip.mp4";
    QTest::newRow("only an extension") << ".avi"
                                       << ".mp4";
    QTest::newRow("no dot") << "clip"
                            << "clip";
    QTest::newRow("dot at the end") << "clip."
                                    << "clip.mp4";
}

void TestToolContract::outputFileName()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(::outputFileName(input), output);
}

// QTEST_GUILESS_MAIN creates no GUI application, which these checks need because they show
// nothing.
QTEST_GUILESS_MAIN(TestToolContract)
#include "tst_toolcontract.moc"
