// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/testsupport.h"

#include <QAbstractEventDispatcher>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>

#include <unistd.h>

namespace testsupport {

QString programDir()
{
    return QStringLiteral(QUORVEL_PROGRAM_DIR);
}

// The header declares folder before previous and valid, so they are built in that order. previous
// therefore records the old directory before setCurrent changes it. The && skips setCurrent when
// the temporary folder could not be made, leaving valid false.
WorkingFolder::WorkingFolder()
    : previous(QDir::currentPath()), valid(folder.isValid() && QDir::setCurrent(folder.path()))
{}

// Members are destroyed after this body runs, so the working directory has moved back before the
// temporary folder is removed.
WorkingFolder::~WorkingFolder()
{
    QDir::setCurrent(previous);
}

// With no PATH set, the result is the folder followed by a lone colon.
void putFirstOnPath(QProcessEnvironment &environment, const QString &folder)
{
    environment.insert(QStringLiteral("PATH"),
                       folder + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeScript(const QString &folder, const QString &name, const QByteArray &script)
{
    const QString path = QDir(folder).absoluteFilePath(name);
    QFile file(path);
    // Any of three failures returns an empty path: opening, a short write, or setting the
    // owner-only read, write and execute bits. A partly written file may stay behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(script) != script.size()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    return path;
}

QString writeFakeTool(const QString &folder, const QByteArray &script)
{
    return writeScript(folder, QStringLiteral("ffmpeg"), script);
}

QByteArray withFakeProbe(const QByteArray &script)
{
    // indexOf gives -1 when there is no newline, so firstLineEnd is 0 and the probe lines go
    // before the whole script. For "#!/bin/sh\nexit 1\n" it is 10, which keeps the interpreter
    // line first.
    const qsizetype firstLineEnd = script.indexOf('\n') + 1;
    // Called with exactly "-i PATH", the script prints the file's first line between dollar signs
    // and exits 0. For a file holding "12" it prints "$12$".
    return script.left(firstLineEnd)
           + "if [ $# -eq 2 ] && [ \"$1\" = -i ]; then printf '$%s$\\n' \"$(head -n 1 \"$2\")\"; "
             "exit 0; fi\n"
           + script.mid(firstLineEnd);
}

bool writeFakeClip(const QString &path, uint seconds)
{
    QFile file(path);
    // The duration is written in decimal with a newline: 12 gives "12\n", the line the probe reads
    // back.
    const QByteArray content = QByteArray::number(seconds) + '\n';
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(content) == content.size();
}

bool waitGone(qint64 pid, int timeoutMs)
{
    // qWaitFor keeps handling events between checks and returns true as soon as the process stops
    // counting as running.
    return QTest::qWaitFor([pid] { return !isRunning(pid); }, timeoutMs);
}

QStringList rowColours(const QTableWidget *table)
{
    QStringList colours;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            const QVariant background = item ? item->data(Qt::BackgroundRole) : QVariant();
            const QColor colour = background.value<QColor>();
            // A missing item or a cell with no background role reads "none". Colours other than
            // dark green and red read as their hex name.
            cells << (!background.isValid()             ? QStringLiteral("none")
                      : colour == QColor(Qt::darkGreen) ? QStringLiteral("green")
                      : colour == QColor(Qt::red)       ? QStringLiteral("red")
                                                        : colour.name());
        }
        cells.removeDuplicates();
        // A row of green, green and none keeps green and none after removing duplicates, so it
        // reads "mixed". A table with no columns also gives "mixed".
        colours << (cells.size() == 1 ? cells.first() : QStringLiteral("mixed"));
    }
    return colours;
}

QString systemProgram(const QString &name)
{
    // Canonical paths are compared, so the build's folder is skipped even when PATH reaches it by
    // another spelling or through a link.
    const QString ours = QFileInfo(programDir()).canonicalFilePath();
    const QStringList folders =
        qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        const QFileInfo candidate(QDir(folder).absoluteFilePath(name));
        if (candidate.isExecutable() && candidate.isFile()
            && QFileInfo(candidate.absolutePath()).canonicalFilePath() != ours)
            return candidate.absoluteFilePath();
    }
    return {};
}

namespace {

// The parent's id and the state letter from /proc/PID/stat; the name before them may hold blanks.
bool readStat(qint64 pid, qint64 *parent, char *state)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The last ')' is searched for because the name itself may hold one. For "42 (a b) S 1 ...",
    // +2 skips ") ", the state is 'S' and the parent is 1.
    const qsizetype afterName = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(afterName + 2).split(' ');
    // A line with no ')' or fewer than two fields after it counts as unreadable.
    if (afterName < 0 || fields.size() < 2)
        return false;
    *state = fields.at(0).isEmpty() ? '?' : fields.at(0).at(0);
    *parent = fields.at(1).toLongLong();
    return true;
}

} // namespace

bool isRunning(qint64 pid)
{
    qint64 parent = 0;
    char state = 0;
    // A process whose stat cannot be read counts as gone, as does one in the zombie state 'Z'.
    return readStat(pid, &parent, &state) && state != 'Z';
}

QList<qint64> descendants(qint64 pid)
{
    QMultiHash<qint64, qint64> children;
    // The parent-to-child map comes from a single pass over /proc. Processes that start or end
    // during the pass may be missed, and non-numeric entries are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 child = entry.toLongLong(&ok);
        qint64 parent = 0;
        char state = 0;
        if (ok && readStat(child, &parent, &state))
            children.insert(parent, child);
    }
    QList<qint64> found;
    // The walk is breadth-first: children come before grandchildren, and pid itself is never
    // listed.
    QList<qint64> pending{pid};
    while (!pending.isEmpty()) {
        const QList<qint64> next = children.values(pending.takeFirst());
        found += next;
        pending += next;
    }
    return found;
}

FuseDrive::FuseDrive(const QString &kind)
{
    const QString image = folder.filePath(QStringLiteral("drive.img"));
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        why = QStringLiteral("mounting through FUSE needs root and /dev/fuse");
        return;
    }
    QFile file(image);
    // 64 << 20 is 67108864 bytes, 64 MiB. mkpath makes the mount folder inside the temporary
    // folder.
    if (!QDir().mkpath(path()) || !file.open(QIODevice::WriteOnly) || !file.resize(64 << 20)) {
        why = QStringLiteral("cannot make the drive's image");
        return;
    }
    file.close();
    if (kind == QLatin1String("exfat")) {
        // exfat-fuse takes a block device only.
        QByteArray device;
        // loopDevice is assigned inside the chain, from losetup's trimmed output. The destructor
        // then detaches it even if the mount that follows fails.
        mounted = run(QStringLiteral("mkfs.exfat"), {image})
                  && run(QStringLiteral("losetup"), {"-f", "--show", image}, &device)
                  && !(loopDevice = QString::fromLocal8Bit(device.trimmed())).isEmpty()
                  && run(QStringLiteral("mount.exfat-fuse"), {loopDevice, path()});
    } else if (kind == QLatin1String("ntfs")) {
        mounted = run(QStringLiteral("mkfs.ntfs"), {"-q", "-F", "-f", image})
                  && run(QStringLiteral("ntfs-3g"), {image, path()});
    } else if (kind == QLatin1String("fat")) {
        mounted = run(QStringLiteral("mkfs.vfat"), {image})
                  && run(QStringLiteral("fusefat"), {"-o", "rw+", image, path()});
    } else {
        why = QStringLiteral("no such kind of drive: ") + kind;
    }
}

FuseDrive::~FuseDrive()
{
    // Unmounting ends the driver's process.
    if (mounted)
        run(QStringLiteral("fusermount"), {"-u", path()});
    // The loop device is detached only after the unmount.
    if (!loopDevice.isEmpty())
        run(QStringLiteral("losetup"), {"-d", loopDevice});
}

bool FuseDrive::run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin"});
    if (found.isEmpty()) {
        why = program + QStringLiteral(" is not installed");
        return false;
    }
    QProcess process;
    process.start(found, arguments);
    // A timeout after 60 s, a crash or a non-zero exit stores stderr in why, replacing any earlier
    // reason.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        why = program + QStringLiteral(" failed: ")
              + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool makeClip(const QString &path, int seconds, bool withAudio, const QString &size,
              const QStringList &extra)
{
    // With seconds 3 and size "64x48" the input reads "testsrc=size=64x48:rate=10:duration=3". -y
    // lets an existing output be replaced.
    QStringList arguments{
        QStringLiteral("-nostdin"),
        QStringLiteral("-v"),
        QStringLiteral("error"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("testsrc=size=%1:rate=10:duration=%2").arg(size).arg(seconds)};
    if (withAudio)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
    arguments << extra << path;
    QProcess engine;
    // When systemProgram finds nothing, the empty program cannot start, so waitForFinished fails
    // and a warning follows.
    engine.start(systemProgram(QStringLiteral("ffmpeg")), arguments);
    if (!engine.waitForFinished(120000) || engine.exitStatus() != QProcess::NormalExit
        || engine.exitCode() != 0) {
        qWarning("could not make clip %s: %s", qPrintable(path),
                 engine.readAllStandardError().constData());
        return false;
    }
    return true;
}

void settle()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // Posted events are sent first, so they are delivered even if the first processEvents pass
    // handles nothing. Each pass that handled something drains them again, until a pass handles
    // nothing.
    QCoreApplication::sendPostedEvents();
    while (dispatcher->processEvents(QEventLoop::AllEvents))
        QCoreApplication::sendPostedEvents();
}

} // namespace testsupport
