// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversionthread.h"

#include "conversion/logging.h"
#include "conversion/toolrunner.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

ConversionThread *conversionThreadInstance = nullptr;

QString outputFileName(const QString &inputName)
{
    const qsizetype dot = inputName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? inputName : inputName.left(dot) + QStringLiteral(".mp4");
}

ConversionThread::ConversionThread(QObject *parent) : QThread(parent)
{
    conversionThreadInstance = this;
}

ConversionThread::~ConversionThread()
{
    // Destroying a running QThread aborts the program; stop the run and let it end first.
    requestInterruption();
    wait();
    if (conversionThreadInstance == this)
        conversionThreadInstance = nullptr;
}

void ConversionThread::run()
{
    if (!inputPaths || inputPaths->isEmpty() || !inputNames)
        return;

    writtenOutputs.clear();
    for (currentIndex = 0; currentIndex < inputPaths->size(); ++currentIndex) {
        if (isInterruptionRequested())
            return;
        const int i = currentIndex;
        QString reason;
        bool isSuccess = false;
        if (i < inputNames->size()) {
            const QString outputPath = outputDir + outputFileName(inputNames->at(i));
            isSuccess = convert(i, outputPath, &reason);
            if (isSuccess)
                writtenOutputs << outputPath;
        }
        if (!isSuccess) {
            qCInfo(lcConversion, "%s failed: %s", qUtf8Printable(inputPaths->at(i)),
                   qUtf8Printable(reason));
            emit fileFailed(i, reason);
        }
        emit fileCompleted(i, isSuccess);
    }
}

// Converts one file. A file that is there already stays at its name, untouched, until the tool
// puts the complete new one in its place in one rename; the tool may replace only the very file
// the user was asked about.
bool ConversionThread::convert(int index, const QString &outputPath, QString *reason)
{
    const QString &inputPath = inputPaths->at(index);
    const QString outputName = outputFileName(inputNames->at(index));

    QByteArray replaceable;
    const QByteArray existing = platform::fileIdentity(outputPath);
    if (!existing.isEmpty()) {
        // Checked before any question: no answer may destroy a file of this batch.
        for (const QString &written : std::as_const(writtenOutputs)) {
            if (platform::isSameFile(written, outputPath)) {
                *reason =
                    tr("%1 was written earlier in this batch; it is not replaced").arg(outputName);
                return false;
            }
        }
        for (qsizetype j = 0; j < inputPaths->size(); ++j) {
            if (platform::isSameFile(inputPaths->at(j), outputPath)) {
                *reason = j == index ? tr("the output would replace the input itself")
                                     : tr("the output would replace another file of this batch");
                return false;
            }
        }

        // An unanswered question (no receiver, or its answer dropped) must keep the file.
        overwrite = false;
        emit fileExists(outputName);
        if (isInterruptionRequested()) {
            *reason = tr("stopped");
            return false;
        }
        if (!overwrite) {
            *reason = tr("%1 exists already").arg(outputName);
            return false;
        }
        replaceable = existing;
    }

    const EncoderToolRun tool = runEncoderTool(
        toolcontract::conversionArguments(inputPath, quality, outputPath),
        [this] { return isInterruptionRequested(); }, -1, replaceable);
    const bool isSuccess =
        tool.output.contains(QLatin1String(toolcontract::successMarker), Qt::CaseSensitive);
    if (!isSuccess)
        *reason = tool.reason.isEmpty() ? tr("the encoder tool gave no result") : tool.reason;
    return isSuccess;
}
