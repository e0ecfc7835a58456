// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool: The output's name: only the file the user agreed to is replaced, nothing is written through
// links or into other users' files, on local folders and removable drives alike.
#include "tests/encodertoolfixture.h"

using namespace encodertest;

class TestEncoderNames : public EncoderToolFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { initFixture(); }

    void outputNameTakenMeanwhile();
    void replacesOnlyTheFileAskedAbout_data();
    void replacesOnlyTheFileAskedAbout();
    void othersFileIsNamedAsSuch();
    void privateFolderCannotBeRedirected();
    void staleFoldersAreSwept();
    void writesOntoRemovableDrives_data();
    void writesOntoRemovableDrives();
    void toolsSideBySideInOneFolder();
};

// A symlink planted at the output name while the engine works: nothing is written through it.
void TestEncoderNames::outputNameTakenMeanwhile()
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

void TestEncoderNames::replacesOnlyTheFileAskedAbout_data()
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
void TestEncoderNames::replacesOnlyTheFileAskedAbout()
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
void TestEncoderNames::othersFileIsNamedAsSuch()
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
void TestEncoderNames::privateFolderCannotBeRedirected()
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

// A tool killed outright (the out-of-memory killer) leaves its private folder with the parts; the
// next tool writing into that folder removes it, and only what is such a folder of a dead tool.
void TestEncoderNames::staleFoldersAreSwept()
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

void TestEncoderNames::writesOntoRemovableDrives_data()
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
void TestEncoderNames::writesOntoRemovableDrives()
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
void TestEncoderNames::toolsSideBySideInOneFolder()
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

QTEST_GUILESS_MAIN(TestEncoderNames)
#include "tst_encodernames.moc"
