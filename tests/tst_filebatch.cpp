// SPDX-License-Identifier: GPL-3.0-or-later
// The batch's data and numbers, without a window: the duplicate rule, the texts of a row, the
// bar's shares, the time left and the failures' texts.
#include "mainwindow/filebatch.h"

#include <QtTest>

// Runs FileBatch's static and instance helpers directly, with no window; each test slot reads its
// rows from the matching _data slot, and every row is checked on its own.
class TestFileBatch : public QObject
{
    Q_OBJECT

private slots:
    void select_data();
    void select();
    void remove_data();
    void remove();
    void secondsFromProbe_data();
    void secondsFromProbe();
    void sizeText_data();
    void sizeText();
    void shares_data();
    void shares();
    void progressText_data();
    void progressText();
    void timeLeft_data();
    void timeLeft();
    void failedFilesText_data();
    void failedFilesText();
    void counts_data();
    void counts();
};

namespace {

using Reports = QList<QPair<int, uint>>; // (file, seconds converted)

// Builds a batch in list order. durations.value(i) gives 0 past the vector's end, so a call
// without durations appends every file with an unknown length.
FileBatch batchOf(const QStringList &paths, const QVector<uint> &durations = {})
{
    FileBatch batch;
    for (qsizetype i = 0; i < paths.size(); ++i)
        batch.append(paths.at(i), durations.value(i));
    return batch;
}

} // namespace

// Each row lists files already in the batch and a new selection. It gives the paths that should be
// added and the names of the duplicates, in the order they are met. It also gives the names that
// duplicatesBefore should still report after a cancel that comes once addedBeforeCancel files are
// in.
void TestFileBatch::select_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("duplicates");
    QTest::addColumn<int>("addedBeforeCancel");
    QTest::addColumn<QStringList>("named"); // the duplicates a cancel after that many still names

    QTest::newRow("nothing listed")
        << QStringList() << QStringList{"/a/x.avi", "/b/y.avi"}
        << QStringList{"/a/x.avi", "/b/y.avi"} << QStringList() << 2 << QStringList();
    // A duplicate is found by file name alone, ignoring folder and letter case: /b/X.AVI clashes
    // with the listed /a/x.avi, so only /b/y.avi is added.
    QTest::newRow("listed name, other folder and case")
        << QStringList{"/a/x.avi"} << QStringList{"/b/X.AVI", "/b/y.avi"} << QStringList{"/b/y.avi"}
        << QStringList{"X.AVI"} << 1 << QStringList{"X.AVI"};
    // The selection is checked against itself too. /a/x.avi is met first and added, /b/x.avi is
    // then a duplicate, and /c/z.avi is added.
    QTest::newRow("twice in one selection: the first is added")
        << QStringList() << QStringList{"/a/x.avi", "/b/x.avi", "/c/z.avi"}
        << QStringList{"/a/x.avi", "/c/z.avi"} << QStringList{"x.avi"} << 2 << QStringList{"x.avi"};
    // The second duplicate came after two new files; a cancel after one names only the first.
    QTest::newRow("cancelled: duplicates met after it are not named")
        << QStringList{"/a/d.avi", "/a/e.avi"}
        << QStringList{"/b/d.avi", "/b/x.avi", "/b/y.avi", "/b/e.avi"}
        << QStringList{"/b/x.avi", "/b/y.avi"} << QStringList{"d.avi", "e.avi"} << 1
        << QStringList{"d.avi"};
}

// Compares the added paths and the duplicate names against the row. duplicatesBefore is checked
// twice: with the full count of added paths it must name every duplicate, and with
// addedBeforeCancel only those met by then.
void TestFileBatch::select()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, added);
    QFETCH(QStringList, duplicates);
    QFETCH(int, addedBeforeCancel);
    QFETCH(QStringList, named);

    const FileBatch batch = batchOf(listed);
    const FileBatch::Selection selection = batch.select(selected);
    QCOMPARE(selection.paths, added);
    QStringList duplicateNames;
    for (const auto &duplicate : selection.duplicates)
        duplicateNames << duplicate.second;
    QCOMPARE(duplicateNames, duplicates);
    // In the cancel row, e.avi is met after x and y are added, a count of 2. It is named at 2 but
    // not at 1, so the rows expect a duplicate met at count k to be named by duplicatesBefore(n)
    // exactly when k <= n.
    QCOMPARE(selection.duplicatesBefore(selection.paths.size()), duplicates);
    QCOMPARE(selection.duplicatesBefore(addedBeforeCancel), named);
}

// Removal takes a list of row indexes. The rows expect order not to matter, repeats to count once
// and indexes outside 0..3 to be ignored.
void TestFileBatch::remove_data()
{
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("one") << QList<int>{1} << QStringList{"a.avi", "c.avi", "d.avi"};
    // Removing 3, 0 and 1 (3 twice) leaves only c.avi.
    QTest::newRow("several, any order, repeated") << QList<int>{3, 0, 3, 1} << QStringList{"c.avi"};
    QTest::newRow("out of range") << QList<int>{-1, 4}
                                  << QStringList{"a.avi", "b.avi", "c.avi", "d.avi"};
}

void TestFileBatch::remove()
{
    QFETCH(QList<int>, indexes);
    QFETCH(QStringList, left);
    // Each duration equals the letter's place (a=1 ... d=4). The loop below can then check that
    // paths and durations stay in step with their names after a removal.
    FileBatch batch = batchOf({"/x/a.avi", "/x/b.avi", "/x/c.avi", "/x/d.avi"}, {1, 2, 3, 4});
    batch.remove(indexes);
    QCOMPARE(batch.fileNames, left);
    QCOMPARE(batch.filePaths.size(), left.size());
    QCOMPARE(batch.durations.size(), left.size());
    for (qsizetype i = 0; i < left.size(); ++i) {
        QCOMPARE(batch.filePaths.at(i), "/x/" + left.at(i));
        // For "c.avi": 'c' - 'a' + 1 = 3, the duration it was appended with.
        QCOMPARE(batch.durations.at(i), uint(left.at(i).at(0).unicode() - 'a' + 1));
    }
}

// The probe's answer carries the seconds between two dollar signs. durationText writes
// hours:minutes:seconds without padding (3725 s = 1 h 2 min 5 s gives "1:2:5"). Zero, negative,
// missing or too-large values all become 0, which reads as "Couldn't estimate duration".
void TestFileBatch::secondsFromProbe_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<QString>("text");
    const QString couldNot = QStringLiteral("Couldn't estimate duration");

    QTest::newRow("between dollars") << "Duration: $3725$ s\n" << 3725u << "1:2:5";
    QTest::newRow("over a day, not padded") << "$90000$" << 90000u << "25:0:0";
    QTest::newRow("nothing") << "" << 0u << couldNot;
    QTest::newRow("zero") << "$0$" << 0u << couldNot;
    QTest::newRow("negative: unknown, not endless") << "$-5$" << 0u << couldNot;
    // 4294967296 is one past the largest 32-bit unsigned value, so it cannot be held and counts as
    // unknown. The next row's 4294967295 still fits.
    QTest::newRow("too long to count") << "$4294967296$" << 0u << couldNot;
    QTest::newRow("largest that fits") << "$4294967295$" << 4294967295u << "1193046:28:15";
}

void TestFileBatch::secondsFromProbe()
{
    QFETCH(QString, answer);
    QFETCH(uint, seconds);
    QFETCH(QString, text);
    QCOMPARE(FileBatch::secondsFromProbe(answer), seconds);
    QCOMPARE(FileBatch::durationText(seconds), text);
}

// The ranges are the window's own of old: "KB" only up to 2 KiB.
void TestFileBatch::sizeText_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readable");

    QTest::newRow("empty") << qint64(0) << QStringLiteral("0 B") << QStringLiteral("0 B");
    QTest::newRow("largest in bytes")
        << qint64(1023) << QStringLiteral("1023 B") << QStringLiteral("1023 B");
    QTest::newRow("one KiB") << qint64(1024) << QStringLiteral("1.00 KB")
                             << QStringLiteral("1.00 KB");
    QTest::newRow("KiB and a half")
        << qint64(1536) << QStringLiteral("1.50 KB") << QStringLiteral("1.50 KB");
    QTest::newRow("largest in KB, rounded")
        << qint64(2047) << QStringLiteral("2.00 KB") << QStringLiteral("2.00 KB");
    // From 2048 bytes sizeText switches to MB: 2048 / 1048576 ≈ 0.002, shown as "0.00 MB".
    // readableSizeText stays in KB.
    QTest::newRow("MB from 2048 bytes")
        << qint64(2048) << QStringLiteral("0.00 MB") << QStringLiteral("2.00 KB");
    // 307200 / 1048576 ≈ 0.293, so sizeText gives "0.29 MB" while readableSizeText gives "300.00
    // KB".
    QTest::newRow("a short clip") << qint64(300 * 1024) << QStringLiteral("0.29 MB")
                                  << QStringLiteral("300.00 KB");
    QTest::newRow("one MiB") << qint64(1048576) << QStringLiteral("1.00 MB")
                             << QStringLiteral("1.00 MB");
    QTest::newRow("700 MiB") << qint64(700) * 1024 * 1024 << QStringLiteral("700.00 MB")
                             << QStringLiteral("700.00 MB");
}

void TestFileBatch::sizeText()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QFETCH(QString, readable);
    QCOMPARE(FileBatch::sizeText(size), text);
    // Our own texts (a converted row's sizes, the totals) keep KB up to 1 MiB.
    QCOMPARE(FileBatch::readableSizeText(size), readable);
}

// The bar is the sum of each file's share, where a share is the per cent of that file's length
// done. The rows show whole per cents rounded down: 10 of 30 s gives 33 and 20 of 30 s gives 66.
void TestFileBatch::shares_data()
{
    QTest::addColumn<QVector<uint>>("durations");
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<QList<double>>("bar"); // the bar after each report

    QTest::newRow("one file, whole per cent")
        << QVector<uint>{30} << Reports{{0, 10}, {0, 20}, {0, 30}} << QList<double>{33, 66, 100};
    // A share only rises. A report of 1 s after 5 s leaves 50, and 6 s then lifts it to 60.
    QTest::newRow("a report from 0 again does not pull it back")
        << QVector<uint>{10} << Reports{{0, 5}, {0, 1}, {0, 6}} << QList<double>{50, 50, 60};
    // Each file counts up to 100, so two files sum to 200 at most. Here file 1 at 10 of 20 s gives
    // 50, file 0 at 5 of 10 s adds 50, and file 1 at 20 s brings the total to 150.
    QTest::newRow("side by side, each its own share")
        << QVector<uint>{10, 20} << Reports{{1, 10}, {0, 5}, {1, 20}}
        << QList<double>{50, 100, 150};
    QTest::newRow("past its end: whole, no more")
        << QVector<uint>{10} << Reports{{0, 12}} << QList<double>{100};
    // A file whose length is 0 (unknown) adds nothing however far its reports go. File 1 at 5 of
    // 10 s alone makes the 50.
    QTest::newRow("unknown length: no share until it ends")
        << QVector<uint>{0, 10} << Reports{{0, 50}, {1, 5}} << QList<double>{0, 50};
}

void TestFileBatch::shares()
{
    QFETCH(QVector<uint>, durations);
    QFETCH(Reports, reports);
    QFETCH(QList<double>, bar);
    QStringList paths;
    for (qsizetype i = 0; i < durations.size(); ++i)
        paths << QStringLiteral("/x/%1.avi").arg(i);
    FileBatch batch = batchOf(paths, durations);
    batch.startRun();
    QList<double> values;
    // shareAfter turns seconds into a share, and raiseShare keeps it if it is larger and returns
    // the bar's new total. That total is what each row lists.
    for (const auto &[index, seconds] : reports)
        values << batch.raiseShare(index, batch.shareAfter(index, seconds));
    QCOMPARE(values, bar);
}

// Each row sets the files' shares and asks for the text given the last file started (-1 for none)
// and the seconds elapsed. A time left is added only once enough time has passed and enough is
// done.
void TestFileBatch::progressText_data()
{
    QTest::addColumn<QVector<uint>>("durations");
    QTest::addColumn<QList<double>>("shares");
    QTest::addColumn<int>("latestStarted");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QString>("text");

    QTest::newRow("before any file")
        << QVector<uint>{10, 10} << QList<double>{0, 0} << -1 << 0.0 << "File 1 of 2";
    QTest::newRow("too early for a pace")
        << QVector<uint>{10, 10} << QList<double>{50, 0} << 0 << 2.0 << "File 1 of 2";
    // 1 per cent of a 1000 s file is 10 s out of 2000 s in all, too little to judge a pace from
    // even after 60 s.
    QTest::newRow("too little done for a pace")
        << QVector<uint>{1000, 1000} << QList<double>{1, 0} << 0 << 60.0 << "File 1 of 2";
    // Half of the whole in 60 s: 60 s more.
    QTest::newRow("half way") << QVector<uint>{100, 100} << QList<double>{100, 0} << 1 << 60.0
                              << "File 2 of 2, about 1 min left";
    // Weighed by length: the long file's half is most of the whole.
    QTest::newRow("weighed by length") << QVector<uint>{900, 100} << QList<double>{50, 100} << 1
                                       << 110.0 << "File 2 of 2, about 2 min left";
    // The unknown file counts as an average one (150 s).
    QTest::newRow("unknown length as an average")
        << QVector<uint>{100, 200, 0} << QList<double>{100, 0, 0} << 0 << 30.0
        << "File 1 of 3, about 2 min left";
    // An index past the end is clamped to the last file, so index 5 of a one-file list reads "File
    // 1 of 1".
    QTest::newRow("started past the list's end")
        << QVector<uint>{10} << QList<double>{0} << 5 << 0.0 << "File 1 of 1";
}

void TestFileBatch::progressText()
{
    QFETCH(QVector<uint>, durations);
    QFETCH(QList<double>, shares);
    QFETCH(int, latestStarted);
    QFETCH(double, elapsed);
    QFETCH(QString, text);
    QStringList paths;
    for (qsizetype i = 0; i < durations.size(); ++i)
        paths << QStringLiteral("/x/%1.avi").arg(i);
    FileBatch batch = batchOf(paths, durations);
    batch.startRun();
    for (qsizetype i = 0; i < shares.size(); ++i)
        batch.raiseShare(int(i), shares.at(i));
    QCOMPARE(batch.progressText(latestStarted, elapsed), text);
}

// Under a minute has its own wording. Longer times round up to whole minutes: 121 s is 2.02 min,
// giving 3. 3725 s is about 62.1 min, giving 63, shown as 1 h 3 min.
void TestFileBatch::timeLeft_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("moments") << 5.0 << "less than a minute left";
    QTest::newRow("a minute") << 60.0 << "about 1 min left";
    QTest::newRow("rounded up") << 121.0 << "about 3 min left";
    QTest::newRow("hours") << 3725.0 << "about 1 h 3 min left";
}

void TestFileBatch::timeLeft()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(FileBatch::timeLeftText(seconds), expected);
}

// No failures give an empty string. The list names at most ten files and counts any beyond that as
// "and N more", as in the fourteen-file row: ten names and "and 4 more".
void TestFileBatch::failedFilesText_data()
{
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("one") << 1 << "\nThe following files failed to be converted:\nf00.avi\n";
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("f%1.avi").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("ten: all named")
        << 10 << "\nThe following files failed to be converted:\n" + ten.join('\n') + '\n';
    QTest::newRow("fourteen: ten named, the rest counted")
        << 14
        << "\nThe following files failed to be converted:\n" + ten.join('\n') + "\nand 4 more\n";
}

void TestFileBatch::failedFilesText()
{
    QFETCH(int, failed);
    QFETCH(QString, text);
    FileBatch batch;
    for (int i = 0; i < failed; ++i)
        batch.failedFiles << QStringLiteral("f%1.avi").arg(i, 2, 10, QLatin1Char('0'));
    QCOMPARE(batch.failedFilesText(), text);
}

// Each letter of ends drives one file through noteConverted, noteSkipped or noteFailure. The three
// texts are then compared for the whole run.
void TestFileBatch::counts_data()
{
    // Each file's end, in list order: c converted, f failed, s left as it was (its output exists).
    QTest::addColumn<QString>("ends");
    QTest::addColumn<QString>("summary"); // the notice's words, and the countdown's
    QTest::addColumn<QString>("counts");  // the completion message's first line
    QTest::addColumn<QString>("bar");     // the progress bar's, once the run is over

    // With nothing failed or skipped, countsText is empty, while the summary and the bar still
    // give the count.
    QTest::newRow("all converted") << "ccc"
                                   << "3 converted" << QString() << "Done: 3 converted";
    QTest::newRow("some failed") << "cfc"
                                 << "2 converted, 1 failed"
                                 << "2 converted, 1 failed."
                                 << "Done: 2 converted, 1 failed";
    QTest::newRow("one left as it was") << "ccs"
                                        << "2 converted, 1 left as it was (it exists)"
                                        << "2 converted, 1 left as it was (it exists)."
                                        << "Done: 2 converted, 1 left as it was (it exists)";
    // Outputs left as they were are counted apart from failures. Three skips still read as 0
    // converted with no failure, and the plural wording switches to "they were (they exist)".
    QTest::newRow("every output left: no failure")
        << "sss"
        << "0 converted, 3 left as they were (they exist)"
        << "0 converted, 3 left as they were (they exist)."
        << "Done: 0 converted, 3 left as they were (they exist)";
    QTest::newRow("failed and left") << "fsc"
                                     << "1 converted, 1 failed, 1 left as it was (it exists)"
                                     << "1 converted, 1 failed, 1 left as it was (it exists)."
                                     << "Done: 1 converted, 1 failed, 1 left as it was (it exists)";
    // When every file failed, countsText gives its own sentence in place of the counts, for
    // several files here and for a single file in the next row.
    QTest::newRow("all failed") << "fff"
                                << "0 converted, 3 failed"
                                << "None of the 3 files could be converted."
                                << "Done: 0 converted, 3 failed";
    QTest::newRow("the one file failed") << "f"
                                         << "0 converted, 1 failed"
                                         << "The file could not be converted."
                                         << "Done: 0 converted, 1 failed";
}

// The counts of a run come from one place; a skip is never called a failure there, while its
// name stays among the failed files as the closing message has always listed them.
void TestFileBatch::counts()
{
    QFETCH(QString, ends);
    QFETCH(QString, summary);
    QFETCH(QString, counts);
    QFETCH(QString, bar);
    FileBatch batch;
    // Every file is appended with the same two numbers, so all rows differ only in how each file
    // ends.
    for (int i = 0; i < ends.size(); ++i)
        batch.append(QStringLiteral("/in/f%1.avi").arg(i), 10, 100);
    batch.startRun();
    for (int i = 0; i < ends.size(); ++i) {
        if (ends.at(i) == QLatin1Char('c')) {
            batch.noteConverted(i, 200);
            continue;
        }
        if (ends.at(i) == QLatin1Char('s'))
            batch.noteSkipped(i, QStringLiteral("f%1.mp4 exists already").arg(i));
        else
            batch.noteFailure(i, QStringLiteral("damaged"));
        // The test itself adds both failed and skipped names to failedFiles, so the final check
        // can hold both, while the three texts must still keep skips out of the failed count.
        batch.failedFiles << batch.fileNames.at(i);
    }
    QCOMPARE(batch.summaryText(), summary);
    QCOMPARE(batch.countsText(), counts);
    QCOMPARE(batch.endText(), bar);
    QCOMPARE(batch.failedFiles.size(), ends.count(QLatin1Char('f')) + ends.count(QLatin1Char('s')));
}

// Runs the tests under a QCoreApplication, with no GUI, since no window or widget is used here.
QTEST_GUILESS_MAIN(TestFileBatch)
#include "tst_filebatch.moc"
