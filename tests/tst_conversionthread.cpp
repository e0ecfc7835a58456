// SPDX-License-Identifier: GPL-3.0-or-later
// The worker against fake encoder tools that record what they were given.
#include "conversion/conversionthread.h"
#include "tests/testsupport.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <csignal>
#include <unistd.h>

namespace {

// A file's lines in sorted order: tools started together write theirs in either order.
QList<QByteArray> sortedLines(const QByteArray &text)
{
    // Trimming first drops the final newline, so a file ending in "\n" yields no empty last
    // element; for example "b\na\n" becomes ["a", "b"].
    QList<QByteArray> lines = text.trimmed().split('\n');
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Records its arguments, one per line, and reports success.
const QByteArray recordingTool = "#!/bin/sh\n"
                                 "printf '%s\\n' \"$@\" > args.txt\n"
                                 "printf '%s\\n' \"$2\" >> inputs.txt\n"
                                 "echo '##success##'\n";

// Notes each tool's input and process id, then blocks until it is ended.
const QByteArray hangingTools = "#!/bin/sh\n"
                                "printf '%s\\n' \"$2\" >> inputs.txt\n"
                                "echo $$ >> pids.txt\n"
                                "exec sleep 60\n";

using Completion = QPair<int, bool>;

// A worker with its job: the inputs' names are the text after their last "/".
struct Job
{
    // Members are built in declaration order (paths, names, ends, thread, completed), so the spy
    // is set up only after the thread it watches exists. The lambdas use Qt::DirectConnection and
    // run in whichever thread emits, appending to ends without needing the test thread's event
    // loop.
    Job(const QStringList &inputs, const QString &outputDir)
        : paths(inputs), completed(&thread, &ConversionThread::fileCompleted)
    {
        // How each file that was not converted ended, in the order told: a failure's reason, a
        // kept output's as "kept: REASON", and "stopped".
        QObject::connect(
            &thread, &ConversionThread::fileFailed, &thread,
            [this](int, const QString &reason) { ends << reason; }, Qt::DirectConnection);
        // A skipped file's reason gets a "kept: " prefix, so the ends list shows whether a file
        // was kept or failed.
        QObject::connect(
            &thread, &ConversionThread::fileSkipped, &thread,
            [this](int, const QString &reason) { ends << "kept: " + reason; },
            Qt::DirectConnection);
        QObject::connect(
            &thread, &ConversionThread::fileStopped, &thread,
            [this](int) { ends << QStringLiteral("stopped"); }, Qt::DirectConnection);
        // Names are taken with QFileInfo::fileName. For example "/In/a.avi" gives "a.avi", and
        // "-a.avi" with no folder gives "-a.avi".
        for (const QString &input : inputs)
            names << QFileInfo(input).fileName();
        // The worker is given pointers, not copies. paths and names are declared before thread, so
        // they are destroyed after it and stay valid for its whole run.
        thread.inputPaths = &paths;
        thread.inputNames = &names;
        thread.outputDir = outputDir;
    }

    // Turns the spy's records into (index, success) pairs in emission order; argument 0 is the
    // file index and argument 1 the success flag.
    QList<Completion> completions() const
    {
        QList<Completion> result;
        for (const QList<QVariant> &arguments : completed)
            result << Completion(arguments.at(0).toInt(), arguments.at(1).toBool());
        return result;
    }
    QStringList reasons() const { return ends; }

    QStringList paths;
    QStringList names;
    // Before the thread: a thread destroyed while it runs still tells of its stopped files.
    QStringList ends;
    // Declared after paths, names and ends, so it is destroyed before any of them.
    ConversionThread thread;
    // Records each fileCompleted emission with its arguments, from any thread.
    QSignalSpy completed;
};

// An unreadable or absent file yields "<missing>", so a comparison can tell "never written" from
// "written empty".
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

// Answers the worker's blocking question from the test's own thread, as the window does; before
// answering it runs beforeAnswer, if set.
class Answerer : public QObject
{
    Q_OBJECT

public:
    // With a log, each question is noted there too, as "asked NAME".
    Answerer(ConversionThread &thread, bool answer, const QString &log = {})
        : thread(thread), answer(answer), log(log)
    {
        // With a blocking queued connection the slot runs in this object's thread while the worker
        // waits for it to return. The test thread must therefore be processing events, as finish
        // does, or the worker stays blocked.
        connect(&thread, &ConversionThread::fileExists, this, &Answerer::onFileExists,
                Qt::BlockingQueuedConnection);
    }

    // Output names asked about, in the order the questions came.
    QStringList asked;
    // Runs while the worker is still blocked on the question, so anything it waits for happens
    // before the answer.
    std::function<void()> beforeAnswer;

private slots:
    // The answer is stored in thread.overwrite before the slot returns, so the worker reads it
    // only after it is unblocked.
    void onFileExists(const QString &outputFile)
    {
        asked << outputFile;
        if (!log.isEmpty()) {
            // Appends to the same log the fake tools write, so questions and tool starts show up
            // in one ordered list.
            QFile file(log);
            if (file.open(QIODevice::Append))
                file.write("asked " + outputFile.toUtf8() + '\n');
        }
        if (beforeAnswer)
            beforeAnswer();
        // Set last, after beforeAnswer, so a slow beforeAnswer delays the answer itself.
        thread.overwrite = answer;
    }

private:
    ConversionThread &thread;
    bool answer;
    QString log;
};

class TestConversionThread : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Each _data slot supplies the rows for the test slot of the same name; QtTest runs init and
    // cleanup around every row.
    void arguments_data();
    void arguments();
    void successMarker_data();
    void successMarker();
    void noJob_data();
    void noJob();
    void ignoreThenConvert();
    void overwriteKeepsOldFileUntilReplaced_data();
    void overwriteKeepsOldFileUntilReplaced();
    void clashesInsideBatch_data();
    void clashesInsideBatch();
    void unansweredQuestionKeepsFile();
    void inputIsOutput_data();
    void inputIsOutput();
    void stopEndsTools_data();
    void stopEndsTools();
    void destroyingRunningThreadStopsIt();
    void sideBySideInListOrder_data();
    void sideBySideInListOrder();
    void sameOutputSideBySide();
    void endsReportedWhileAsked();

private:
    // Builds a path inside the current working folder; path("") gives the folder itself.
    QString path(const QString &name) const { return work->filePath(name); }
    // Returns false if the run did not end within 30 s.
    bool finish(ConversionThread &thread);

    // Recreated for each row by init and removed by cleanup, so no file carries over between rows.
    std::unique_ptr<testsupport::WorkingFolder> work;
};

void TestConversionThread::init()
{
    // Each row gets an empty folder, so files the tools leave, such as args.txt or pids.txt, come
    // only from this row.
    work = std::make_unique<testsupport::WorkingFolder>();
    QVERIFY(work->isValid());
}

void TestConversionThread::cleanup()
{
    work.reset();
}

// Spins the event loop, which the blocking question needs, until the run is over.
bool TestConversionThread::finish(ConversionThread &thread)
{
    // qWaitFor keeps processing events while it polls, which the blocking question needs; without
    // that the worker would wait forever for an answer.
    if (!QTest::qWaitFor([&] { return thread.isFinished(); }, 30000))
        return false;
    // Once isFinished is true, wait returns at once; it also makes sure the thread is fully joined
    // before the test reads its state.
    return thread.wait();
}

// The expected output is the output folder plus the name with only its last extension replaced by
// ".mp4". For example "my.holiday.avi" gives "my.holiday.mp4", "clip.MP4" gives "clip.mp4", ".avi"
// gives ".mp4", and "clip", which has no dot, stays "clip".
void TestConversionThread::arguments_data()
{
    QTest::addColumn<QString>("inputPath");
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QString>("outputPath");

    // The input path is folder + name, so with an empty folder the input is a relative name.
    const auto row = [](const char *what, const QString &folder, const QString &name, int quality,
                        const QString &outputDir, const QString &outputPath) {
        QTest::newRow(what) << folder + name << name << quality << outputDir << outputPath;
    };
    row("example", "/In/", "a.avi", 50, "/Out/", "/Out/a.mp4");
    row("quality 0", "/In/", "a.avi", 0, "/Out/", "/Out/a.mp4");
    row("## in the paths", "/In/", "a##b.avi", 50, "/Out/", "/Out/a##b.mp4");
    row("two dots", "/In/", "my.holiday.avi", 50, "/Out/", "/Out/my.holiday.mp4");
    row("extension in capitals", "/In/", "clip.MP4", 50, "/Out/", "/Out/clip.mp4");
    row("only an extension", "/In/", ".avi", 50, "/Out/", "/Out/.mp4");
    row("no dot", "/In/", "clip", 50, "/Out/", "/Out/clip");
    // Blanks, quotes, "$" and backslashes would split or expand if a shell saw the arguments; the
    // row checks that each reaches the tool unchanged.
    row("blanks, quotes, $ and backslash", "/In dir/\"q\" $HOME/", "a \\ 'b' $x.avi", 75,
        "/Out \"dir\"/", "/Out \"dir\"/a \\ 'b' $x.mp4");
    // An input beginning with "-" still appears as the value after "-i", not as an option of its
    // own.
    row("leading dash", "", "-a.avi", 50, "/Out/-o/", "/Out/-o/-a.mp4");
    row("non-ASCII", QStringLiteral("/Vidéos/"), QStringLiteral("Übung 日本.avi"), 50, "/Out/",
        QStringLiteral("/Out/Übung 日本.mp4"));
}

// The recording tool writes one argument per line. Any argument split or merged by quoting would
// change the line count and fail the comparison with expected.
void TestConversionThread::arguments()
{
    QFETCH(QString, inputPath);
    QFETCH(QString, inputName);
    QFETCH(int, quality);
    QFETCH(QString, outputDir);
    QFETCH(QString, outputPath);
    QVERIFY(!testsupport::writeFakeTool(work->path(), recordingTool).isEmpty());

    Job job({inputPath}, outputDir);
    QCOMPARE(job.names, QStringList{inputName});
    job.thread.quality = quality;
    job.thread.start();
    QVERIFY(finish(job.thread));

    const QString q = QString::number(quality);
    // The quality number appears twice, once after each "-aq", and the output path comes last.
    const QStringList expected{"-i",  inputPath, "-vcodec", "mpeg4",   "-aq",
                               q,     "-acodec", "aac",     "-strict", "experimental",
                               "-aq", q,         outputPath};
    QCOMPARE(QString::fromUtf8(contents(path("args.txt"))), expected.join('\n') + '\n');
}

// Success depends on the exact lowercase marker appearing somewhere in the tool's output.
// Capitals, a marker hidden after a NUL, no output at all, or no tool count as failure.
void TestConversionThread::successMarker_data()
{
    QTest::addColumn<bool>("toolPresent");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("isSuccess");

    QTest::newRow("at the start") << true << QByteArray("##success##\nframe=10\n") << true;
    QTest::newRow("in the middle") << true << QByteArray("frame=10\n##success##\nend\n") << true;
    QTest::newRow("at the end") << true << QByteArray("frame=10\n##success##") << true;
    QTest::newRow("in capitals") << true << QByteArray("##SUCCESS##\n") << false;
    // The explicit length keeps the bytes after the embedded NUL; without it QByteArray would stop
    // at the NUL.
    QTest::newRow("after a NUL") << true << QByteArray("frame=10\0##success##\n", 22) << false;
    QTest::newRow("no output") << true << QByteArray() << false;
    // With no fake tool written, the tool cannot start, and each file is reported as not
    // converted.
    QTest::newRow("no tool") << false << QByteArray() << false;
}

// The fake tool prints out.bin, so each row's output is exactly what the worker sees for each
// file.
void TestConversionThread::successMarker()
{
    QFETCH(bool, toolPresent);
    QFETCH(QByteArray, output);
    QFETCH(bool, isSuccess);
    QVERIFY(writeFile(path("out.bin"), output));
    if (toolPresent)
        QVERIFY(!testsupport::writeFakeTool(work->path(), "#!/bin/sh\ncat out.bin\n").isEmpty());

    Job job({"/In/a.avi", "/In/b.avi"}, path("out/"));
    job.thread.start();
    QVERIFY(finish(job.thread));

    // Both files get the same outcome, and currentIndex reaches 2, the number of inputs, whether
    // they succeeded or not.
    QCOMPARE(job.completions(),
             QList<Completion>({Completion(0, isSuccess), Completion(1, isSuccess)}));
    QCOMPARE(job.thread.currentIndex.load(), 2);
}

// Three ways of handing over no usable job: no lists at all, empty lists, or paths without names.
void TestConversionThread::noJob_data()
{
    QTest::addColumn<bool>("withPaths");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("withNames");

    QTest::newRow("nothing handed over") << false << QStringList() << false;
    QTest::newRow("empty list") << true << QStringList() << true;
    QTest::newRow("no names") << true << QStringList{"/In/a.avi"} << false;
}

// Local lists stay valid for the whole run, because finish waits for the thread to end.
void TestConversionThread::noJob()
{
    QFETCH(bool, withPaths);
    QFETCH(QStringList, paths);
    QFETCH(bool, withNames);
    QVERIFY(!testsupport::writeFakeTool(work->path(), recordingTool).isEmpty());

    const QStringList names{"a.avi"};
    ConversionThread thread;
    thread.inputPaths = withPaths ? &paths : nullptr;
    thread.inputNames = withNames ? &names : nullptr;
    thread.outputDir = path("");
    // Preset to 7 so the check below shows the worker never touched the index.
    thread.currentIndex = 7;
    QSignalSpy completed(&thread, &ConversionThread::fileCompleted);
    QSignalSpy exists(&thread, &ConversionThread::fileExists);
    thread.start();
    QVERIFY(finish(thread));

    QCOMPARE(completed.count(), 0);
    QCOMPARE(exists.count(), 0);
    QCOMPARE(thread.currentIndex.load(), 7);
    // The recording tool appends to inputs.txt, so its absence means no tool was started.
    QVERIFY(!QFile::exists(path("inputs.txt")));
}

// An existing out/a.mp4 triggers the question. Answering false keeps that file, reports file 0 as
// not converted with a "kept" reason, and still converts b.
void TestConversionThread::ignoreThenConvert()
{
    QVERIFY(!testsupport::writeFakeTool(work->path(), recordingTool).isEmpty());
    QVERIFY(QDir(work->path()).mkdir("out"));
    QVERIFY(writeFile(path("out/a.mp4"), "old"));

    Job job({"/In/a.avi", "/In/b.avi"}, path("out/"));
    Answerer answerer(job.thread, false);
    job.thread.start();
    QVERIFY(finish(job.thread));

    QCOMPARE(answerer.asked, QStringList{"a.mp4"});
    QCOMPARE(job.completions(), QList<Completion>({Completion(0, false), Completion(1, true)}));
    QCOMPARE(job.reasons(), QStringList{"kept: a.mp4 exists already"});
    QCOMPARE(contents(path("inputs.txt")), QByteArray("/In/b.avi\n"));
    QCOMPARE(contents(path("out/a.mp4")), QByteArray("old"));
}

// Each row checks that the old output is neither moved nor copied before the tool runs. A failure
// or a stop leaves it as it was; only success changes its content.
void TestConversionThread::overwriteKeepsOldFileUntilReplaced_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("isSuccess");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    // Each tool first notes whether the old output was still at its name when it started, and
    // which file it was told it may replace.
    const QByteArray seen = "#!/bin/sh\nfor last; do :; done\n"
                            "if [ -e \"$last\" ]; then echo present; else echo absent; fi"
                            " > seen.txt\n"
                            "echo \"$QUORVEL_REPLACEABLE_OUTPUT\" >> seen.txt\n";
    // The expected reason is the tool's stderr message without its leading "name (encoder): "
    // prefix.
    QTest::newRow("conversion fails")
        << seen
               + "echo 'ffmpeg (quorvel encoder): the input ends early: 36.0 s of 120.0 s "
                 "converted' >&2\nexit 1\n"
        << false << false << QByteArray("old")
        << "the input ends early: 36.0 s of 120.0 s converted";
    // The pid goes to a temporary file and is then renamed, so pid.txt appears only when complete;
    // the test then stops the run while the tool sleeps.
    QTest::newRow("conversion stopped")
        << seen + "echo $$ > pid.tmp && mv pid.tmp pid.txt\nexec sleep 60\n"
        << true << false << QByteArray("old") << "stopped";
    QTest::newRow("conversion succeeds") << seen + "echo new > \"$last\"\necho '##success##'\n"
                                         << false << true << QByteArray("new\n") << QString();
}

// Reading seen.txt as "present" followed by the old file's identity shows the old file was still
// in place when the tool started. The variable it echoes carried that same identity.
void TestConversionThread::overwriteKeepsOldFileUntilReplaced()
{
    QFETCH(QByteArray, tool);
    QFETCH(bool, stop);
    QFETCH(bool, isSuccess);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QVERIFY(!testsupport::writeFakeTool(work->path(), tool).isEmpty());
    QVERIFY(QDir(work->path()).mkdir("out"));
    QVERIFY(writeFile(path("out/a.mp4"), "old"));
    // The file identity is taken before the run, so the comparison shows the tool was pointed at
    // this exact file.
    const QByteArray identity = platform::fileIdentity(path("out/a.mp4"));
    QVERIFY(!identity.isEmpty());

    Job job({"/In/a.avi"}, path("out/"));
    Answerer answerer(job.thread, true);
    job.thread.start();
    if (stop) {
        // Stopping before pid.txt exists could end the run before the tool had started.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("pid.txt")), 10000);
        job.thread.stop();
    }
    QVERIFY(finish(job.thread));

    QCOMPARE(answerer.asked, QStringList{"a.mp4"});
    QCOMPARE(contents(path("seen.txt")), "present\n" + identity + '\n');
    QCOMPARE(job.completions(), QList<Completion>{Completion(0, isSuccess)});
    // Success leaves no reason; a failure leaves the stripped stderr text; a stop leaves
    // "stopped".
    QCOMPARE(job.reasons(), isSuccess ? QStringList() : QStringList{reason});
    QCOMPARE(contents(path("out/a.mp4")), content);
    // No copy of the old file exists at any moment.
    QCOMPARE(QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"a.mp4"});
}

// Inputs are relative to the working folder, and outputs go to out/, so "out/clip.mp4" is both an
// input and the name another input converts to.
void TestConversionThread::clashesInsideBatch_data()
{
    QTest::addColumn<QStringList>("inputs"); // relative to the working folder; out/ is the output
    QTest::addColumn<QList<Completion>>("expected");
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<QStringList>("converted");

    const QString writtenEarlier = "clip.mp4 was written earlier in this batch; it is not replaced";
    const QString otherInput = "the output would replace another file of this batch";
    const QString itself = "the output would replace the input itself";
    // clip.avi and clip.mov both map to clip.mp4. The first in list order is converted and the
    // second is refused, whichever extension comes first.
    QTest::newRow("same output name, .avi first")
        << QStringList{"in/clip.avi", "in/clip.mov"}
        << QList<Completion>{Completion(0, true), Completion(1, false)}
        << QStringList{writtenEarlier} << QStringList{"in/clip.avi"};
    QTest::newRow("same output name, .mov first")
        << QStringList{"in/clip.mov", "in/clip.avi"}
        << QList<Completion>{Completion(0, true), Completion(1, false)}
        << QStringList{writtenEarlier} << QStringList{"in/clip.mov"};
    // in/clip.avi would overwrite the later input out/clip.mp4, so it is refused. out/clip.mp4's
    // own output is itself, so it is refused as well. No tool runs at all.
    QTest::newRow("output is a later input")
        << QStringList{"in/clip.avi", "out/clip.mp4"}
        << QList<Completion>{Completion(0, false), Completion(1, false)}
        << QStringList{otherInput, itself} << QStringList();
    QTest::newRow("output is an earlier input")
        << QStringList{"out/clip.mp4", "in/clip.avi"}
        << QList<Completion>{Completion(0, false), Completion(1, false)}
        << QStringList{itself, otherInput} << QStringList();
}

// Nothing this run wrote, and no input of the batch, is ever replaced, and nobody is asked.
void TestConversionThread::clashesInsideBatch()
{
    QFETCH(QStringList, inputs);
    QFETCH(QList<Completion>, expected);
    QFETCH(QStringList, reasons);
    QFETCH(QStringList, converted);
    QVERIFY(!testsupport::writeFakeTool(work->path(), "#!/bin/sh\nfor last; do :; done\n"
                                                      "printf '%s\\n' \"$2\" >> inputs.txt\n"
                                                      "echo \"from $2\" > \"$last\"\n"
                                                      "echo '##success##'\n")
                 .isEmpty());
    QDir dir(work->path());
    QVERIFY(dir.mkdir("in") && dir.mkdir("out"));
    QStringList paths;
    for (const QString &input : std::as_const(inputs)) {
        paths << path(input);
        // Every input holds "the user's NAME", so an input that was overwritten would show a
        // different content.
        QVERIFY(writeFile(paths.last(), "the user's " + input.toUtf8()));
    }

    Job job(paths, path("out/"));
    Answerer answerer(job.thread, true);
    job.thread.start();
    QVERIFY(finish(job.thread));

    // These clashes are decided without the question, even when out/clip.mp4 already exists and
    // the answer would have been yes.
    QCOMPARE(answerer.asked, QStringList());
    QCOMPARE(job.completions(), expected);
    QCOMPARE(job.reasons(), reasons);
    QByteArray calls;
    for (const QString &input : std::as_const(converted))
        calls += path(input).toUtf8() + '\n';
    // inputs.txt lists the inputs the tool ran for, in order, or is missing when none ran.
    QCOMPARE(contents(path("inputs.txt")), converted.isEmpty() ? QByteArray("<missing>") : calls);
    for (const QString &input : std::as_const(inputs)) {
        if (input.startsWith("out/"))
            QCOMPARE(contents(path(input)), "the user's " + input.toUtf8());
    }
    if (!converted.isEmpty())
        QCOMPARE(contents(path("out/clip.mp4")), "from " + path(converted.first()).toUtf8() + '\n');
}

// No slot is connected to the question, so the emission returns at once. The preset true must not
// count as a yes: the file is not converted and no tool runs.
void TestConversionThread::unansweredQuestionKeepsFile()
{
    QVERIFY(!testsupport::writeFakeTool(work->path(), recordingTool).isEmpty());
    QVERIFY(QDir(work->path()).mkdir("out"));
    QVERIFY(writeFile(path("out/a.mp4"), "old"));

    Job job({"/In/a.avi"}, path("out/"));
    job.thread.overwrite = true; // an earlier answer must not stand for this question
    job.thread.start();
    QVERIFY(finish(job.thread));

    QCOMPARE(job.completions(), QList<Completion>{Completion(0, false)});
    QCOMPARE(contents(path("out/a.mp4")), QByteArray("old"));
    QVERIFY(!QFile::exists(path("inputs.txt")));
}

// Each row reaches the input's own file under another path: the same folder, a symlink to that
// folder, and a hard link to the file in another folder.
void TestConversionThread::inputIsOutput_data()
{
    QTest::addColumn<QString>("outputFolder");

    QTest::newRow("its own folder") << "x";
    QTest::newRow("through a symlinked folder") << "linked";
    QTest::newRow("hard link in another folder") << "y";
}

// The input is already an .mp4, so its output name equals its own name. Only the symlink and
// hard-link rows have path strings that differ from the input's.
void TestConversionThread::inputIsOutput()
{
    QFETCH(QString, outputFolder);
    QVERIFY(!testsupport::writeFakeTool(work->path(), recordingTool).isEmpty());
    QDir dir(work->path());
    QVERIFY(dir.mkdir("x") && dir.mkdir("y"));
    QVERIFY(writeFile(path("x/a.mp4"), "precious"));
    QVERIFY(QFile::link(path("x"), path("linked")));
    // A POSIX hard link; 0 means it was made, so y/a.mp4 and x/a.mp4 are the same file.
    QVERIFY(::link(QFile::encodeName(path("x/a.mp4")).constData(),
                   QFile::encodeName(path("y/a.mp4")).constData())
            == 0);

    Job job({path("x/a.mp4")}, path(outputFolder) + '/');
    Answerer answerer(job.thread, true);
    job.thread.start();
    QVERIFY(finish(job.thread));

    QCOMPARE(answerer.asked, QStringList());
    QCOMPARE(job.completions(), QList<Completion>{Completion(0, false)});
    QCOMPARE(job.reasons(), QStringList{"the output would replace the input itself"});
    QCOMPARE(contents(path("x/a.mp4")), QByteArray("precious"));
    QVERIFY(!QFile::exists(path("inputs.txt")));
}

// With one core only a starts before the stop. With two cores, a and b start; out/b.mp4 exists, so
// b's question is asked before its tool runs.
void TestConversionThread::stopEndsTools_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<QByteArray>("started");
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("one core, one tool") << 1 << QByteArray("/In/a.avi\n") << QStringList();
    // b's question comes as it starts, beside a; both are stopped.
    QTest::newRow("two cores, two tools side by side")
        << 2 << QByteArray("/In/a.avi\n/In/b.avi\n") << QStringList{"b.mp4"};
}

// The hanging tools exec sleep, so each noted pid belongs to the sleeping process that the stop
// has to end.
void TestConversionThread::stopEndsTools()
{
    QFETCH(int, cores);
    QFETCH(QByteArray, started);
    QFETCH(QStringList, asked);
    QVERIFY(!testsupport::writeFakeTool(work->path(), hangingTools).isEmpty());
    QVERIFY(QDir(work->path()).mkdir("out"));
    QVERIFY(writeFile(path("out/b.mp4"), "old"));

    Job job({"/In/a.avi", "/In/b.avi", "/In/c.avi"}, path("out/"));
    job.thread.cores = cores;
    Answerer answerer(job.thread, true);
    job.thread.start();
    // The worker starts what the cores allow in one go, long before a tool has noted its pid.
    QTRY_COMPARE_WITH_TIMEOUT(contents(path("pids.txt")).count('\n'), started.count('\n'), 10000);
    const QList<QByteArray> pids = contents(path("pids.txt")).trimmed().split('\n');

    job.thread.stop();
    QVERIFY(finish(job.thread));

    for (const QByteArray &pid : pids)
        QVERIFY(!testsupport::isRunning(pid.toLongLong()));
    // One (index, false) completion per started tool, in list order; c never starts and has no
    // completion.
    QList<Completion> completions;
    for (int i = 0; i < cores; ++i)
        completions << Completion(i, false);
    QCOMPARE(job.completions(), completions);
    QCOMPARE(job.reasons(), QStringList(cores, QStringLiteral("stopped")));
    QCOMPARE(answerer.asked, asked);
    QCOMPARE(sortedLines(contents(path("inputs.txt"))), sortedLines(started));
    // b was answered yes but stopped before writing, so its old content remains.
    QCOMPARE(contents(path("out/b.mp4")), QByteArray("old"));
}

// The Job lives in an inner scope, so the thread is destroyed while both tools still sleep.
// Afterwards no noted pid may still run, and the global instance pointer must be cleared.
void TestConversionThread::destroyingRunningThreadStopsIt()
{
    QVERIFY(!testsupport::writeFakeTool(work->path(), hangingTools).isEmpty());
    QList<QByteArray> pids;
    {
        Job job({"/In/a.avi", "/In/b.avi", "/In/c.avi"}, path("out/"));
        job.thread.cores = 2;
        job.thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(contents(path("pids.txt")).count('\n'), 2, 10000);
        pids = contents(path("pids.txt")).trimmed().split('\n');
        // While the thread runs, the global points at it.
        QCOMPARE(conversionThreadInstance, &job.thread);
    }
    for (const QByteArray &pid : std::as_const(pids))
        QVERIFY(!testsupport::isRunning(pid.toLongLong()));
    QCOMPARE(conversionThreadInstance, nullptr);
    QCOMPARE(sortedLines(contents(path("inputs.txt"))),
             (QList<QByteArray>{"/In/a.avi", "/In/b.avi"}));
}

// In each log an "asked c.mp4" line comes from the Answerer, because out/c.mp4 exists; it always
// falls between b's end and c's start.
void TestConversionThread::sideBySideInListOrder_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("one core: one after another")
        << 1
        << QStringList{"start a", "end a", "start b", "end b", "asked c.mp4", "start c", "end c"};
    // b ends first; its row waits for a's. c's question comes when c is about to start.
    QTest::newRow("two cores: two at a time")
        << 2
        << QStringList{"start a", "start b", "end b", "asked c.mp4", "start c", "end c", "end a"};
}

// awaitLine polls every 0.01 s for up to 1000 tries, about 10 s, and the waits happen only when
// the cores variable is set. That forces the two-core order: a starts, b ends, c runs in b's
// place, then a ends.
void TestConversionThread::sideBySideInListOrder()
{
    QFETCH(int, cores);
    QFETCH(QStringList, log);
    // Each notes its start and end, and names the cores it was given. Side by side, a ends only
    // once c has (at most 10 s), and b only once a has started, however slow the machine.
    QVERIFY(!testsupport::writeFakeTool(
                 work->path(), "#!/bin/sh\nfor last; do :; done\nn=$(basename \"$2\" .avi)\n"
                               "echo \"start $n\" >> log.txt\n"
                               "echo \"$n ${QUORVEL_CORES:-none}\" >> cores.txt\n"
                               "awaitLine() { i=0; while ! grep -qx \"$1\" log.txt && "
                               "[ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done; }\n"
                               "if [ -n \"$QUORVEL_CORES\" ]; then case $n in\n"
                               "  a) awaitLine 'end c';; b) awaitLine 'start a';; esac\nfi\n"
                               "echo \"end $n\" >> log.txt\necho new > \"$last\"\n"
                               "echo '##success##'\n")
                 .isEmpty());
    QVERIFY(QDir(work->path()).mkdir("out"));
    QVERIFY(writeFile(path("out/c.mp4"), "old"));

    Job job({"/In/a.avi", "/In/b.avi", "/In/c.avi"}, path("out/"));
    job.thread.cores = cores;
    Answerer answerer(job.thread, true, path("log.txt"));
    job.thread.start();
    QVERIFY(finish(job.thread));

    // Tools started together note their starts in either order.
    QStringList seen = QString::fromUtf8(contents(path("log.txt"))).trimmed().split('\n');
    // Only the first two entries, the two starts, can come in either order, so only they are
    // sorted.
    if (cores > 1 && seen.size() > 1)
        std::sort(seen.begin(), seen.begin() + 2);
    QCOMPARE(seen, log);
    // Completions arrive in list order (0, 1, 2) even though b's tool ends before a's.
    QCOMPARE(job.completions(),
             (QList<Completion>{Completion(0, true), Completion(1, true), Completion(2, true)}));
    // Short files get a core each where they share the machine; on one core nothing is said.
    QList<QByteArray> given = contents(path("cores.txt")).trimmed().split('\n');
    // Sorted because tools running side by side write cores.txt in either order.
    std::sort(given.begin(), given.end());
    QCOMPARE(given, cores == 1 ? (QList<QByteArray>{"a none", "b none", "c none"})
                               : (QList<QByteArray>{"a 1", "b 1", "c 1"}));
    QCOMPARE(contents(path("out/c.mp4")), QByteArray("new\n"));
}

// While one file is still being converted, another of the batch may not aim at its output.
void TestConversionThread::sameOutputSideBySide()
{
    QVERIFY(!testsupport::writeFakeTool(work->path(),
                                        "#!/bin/sh\nfor last; do :; done\n"
                                        "printf '%s\\n' \"$2\" >> inputs.txt\n"
                                        "i=0; while [ ! -e go ] && [ $i -lt 1000 ]; do "
                                        "sleep 0.01; i=$((i+1)); done\n"
                                        "echo new > \"$last\"\necho '##success##'\n")
                 .isEmpty());
    QVERIFY(QDir(work->path()).mkdir("out"));
    Job job({"/In/x.avi", "/In/x.mov"}, path("out/"));
    job.thread.cores = 2;
    Answerer answerer(job.thread, true);
    job.thread.start();
    // x.avi's tool runs until the worker has taken up x.mov, which it decides at once.
    QTRY_VERIFY_WITH_TIMEOUT(job.thread.currentIndex >= 1, 10000);
    QVERIFY(writeFile(path("go"), ""));
    QVERIFY(finish(job.thread));
    QCOMPARE(job.completions(), (QList<Completion>{Completion(0, true), Completion(1, false)}));
    QCOMPARE(job.reasons(),
             QStringList{"x.mp4 was written earlier in this batch; it is not replaced"});
    QCOMPARE(answerer.asked, QStringList());
    // The tool ran only for x.avi; x.mov was refused without a question.
    QCOMPARE(contents(path("inputs.txt")), QByteArray("/In/x.avi\n"));
}

// A tool that ends while the question about the next file is open is reported at once, not
// once the question has been answered.
void TestConversionThread::endsReportedWhileAsked()
{
    QVERIFY(!testsupport::writeFakeTool(work->path(), "#!/bin/sh\nfor last; do :; done\n"
                                                      "echo new > \"$last\"\n"
                                                      "echo '##success##'\n")
                 .isEmpty());
    QVERIFY(QDir(work->path()).mkdir("out"));
    QVERIFY(writeFile(path("out/b.mp4"), "old"));
    Job job({"/In/a.avi", "/In/b.avi"}, path("out/"));
    job.thread.cores = 2;
    // Atomic because the lambda runs in whichever thread emits fileCompleted, while the test
    // thread reads the flag inside beforeAnswer.
    std::atomic<bool> aReported{false};
    QObject::connect(
        &job.thread, &ConversionThread::fileCompleted, &job.thread,
        [&](int index) { aReported = aReported || index == 0; }, Qt::DirectConnection);
    Answerer answerer(job.thread, true);
    bool reportedWhileAsked = false;
    answerer.beforeAnswer = [&] {
        // A true result means a's completion was emitted while the question was still unanswered.
        reportedWhileAsked = QTest::qWaitFor([&] { return aReported.load(); }, 10000);
    };
    job.thread.start();
    QVERIFY(finish(job.thread));

    QVERIFY(reportedWhileAsked);
    QCOMPARE(answerer.asked, QStringList{"b.mp4"});
    QCOMPARE(job.completions(), (QList<Completion>{Completion(0, true), Completion(1, true)}));
    QCOMPARE(contents(path("out/b.mp4")), QByteArray("new\n"));
}

// Runs every private test slot under a QCoreApplication, whose event loop the blocking question
// relies on.
QTEST_GUILESS_MAIN(TestConversionThread)
#include "tst_conversionthread.moc"
