// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/probebatch.h"

#include "conversion/toolrunner.h"
#include "platform/toolcontract.h"

#include <QProcess>
#include <QTimer>

ProbeBatch::ProbeBatch(const QStringList &paths, int parallel, int timeLimitMs, QObject *parent)
    : QObject(parent), paths(paths), parallel(qMax(1, parallel)), timeLimitMs(timeLimitMs)
{}

ProbeBatch::~ProbeBatch()
{
    endRunning();
}

void ProbeBatch::endRunning()
{
    // A probe holds no file of its own: ending the tool at once is safe, and its ffprobe dies
    // with it.
    const QList<QProcess *> left = running;
    running.clear();
    for (QProcess *process : left) {
        process->disconnect(this);
        delete process;
    }
}

void ProbeBatch::start()
{
    if (paths.isEmpty()) {
        done = true;
        emit finished();
        return;
    }
    launch();
}

void ProbeBatch::cancel()
{
    if (done)
        return;
    done = true;
    endRunning();
    emit finished();
}

void ProbeBatch::launch()
{
    while (!done && running.size() < parallel && next < paths.size()) {
        const int index = next++;
        auto *process = new QProcess;
        prepareEncoderTool(*process, toolcontract::probeArguments(paths.at(index)));
        process->setStandardErrorFile(QProcess::nullDevice());
        running << process;
        connect(process, &QProcess::finished, this, [this, process, index] {
            end(process, index, toolcontract::outputText(process->readAllStandardOutput()));
        });
        connect(process, &QProcess::errorOccurred, this,
                [this, process, index](QProcess::ProcessError error) {
                    if (error == QProcess::FailedToStart)
                        end(process, index, QString());
                });
        // A probe that hangs delays only its own row.
        QTimer::singleShot(timeLimitMs, process,
                           [this, process, index] { end(process, index, QString()); });
        process->start(QIODevice::ReadOnly);
    }
}

void ProbeBatch::end(QProcess *process, int index, const QString &answer)
{
    if (!running.removeOne(process))
        return;
    process->disconnect(this);
    process->deleteLater(); // a tool still running is killed with its object
    ++answered;
    emit probed(index, answer);
    if (done)
        return;
    if (answered == paths.size()) {
        done = true;
        emit finished();
        return;
    }
    launch();
}
