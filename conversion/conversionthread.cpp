// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversionthread.h"

#include "encodertool.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

ConversionThread *conversionThreadInstance = nullptr;

namespace {

// One argument per blank-separated token; the quoted tokens stand for the two paths, "##" for
// the quality. Each path becomes one whole argument, so nothing in it is ever read as syntax.
const QString argumentTemplate =
    QStringLiteral(R"(-i ">" -vcodec mpeg4 -aq ## -acodec aac -strict experimental -aq ## "<")");

QStringList conversionArguments(const QString &inputPath, int quality, const QString &outputPath)
{
    static const QStringList tokens = argumentTemplate.split(QLatin1Char(' '));
    const QString qualityText = QString::number(quality, 10);
    QStringList arguments;
    arguments.reserve(tokens.size());
    for (const QString &token : tokens) {
        if (token == QLatin1String(R"(">")"))
            arguments << inputPath;
        else if (token == QLatin1String("##"))
            arguments << qualityText;
        else if (token == QLatin1String(R"("<")"))
            arguments << outputPath;
        else
            arguments << token;
    }
    return arguments;
}

QString outputFileName(const QString &inputName)
{
    const qsizetype dot = inputName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? inputName : inputName.left(dot) + QStringLiteral(".mp4");
}

// Also true through symbolic links and for hard links: device and inode decide.
bool isSameFile(const QString &first, const QString &second)
{
    const QString canonical = QFileInfo(first).canonicalFilePath();
    if (!canonical.isEmpty() && canonical == QFileInfo(second).canonicalFilePath())
        return true;
    const auto native = [](const QString &path) {
        return std::filesystem::path(QFile::encodeName(path).toStdString());
    };
    std::error_code error;
    return std::filesystem::equivalent(native(first), native(second), error);
}

} // namespace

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

    const auto stopRequested = [this] { return isInterruptionRequested(); };
    for (currentIndex = 0; currentIndex < inputPaths->size(); ++currentIndex) {
        if (isInterruptionRequested())
            return;
        const int i = currentIndex;
        if (i >= inputNames->size()) {
            emit fileCompleted(i, false);
            continue;
        }
        const QString &inputPath = inputPaths->at(i);
        const QString outputName = outputFileName(inputNames->at(i));
        const QString outputPath = outputDir + outputName;

        if (QFile::exists(outputPath)) {
            // The input already carries its output name here: deleting the "old output" would
            // destroy the input, and the tool cannot write over what it reads.
            if (isSameFile(inputPath, outputPath)) {
                emit fileCompleted(i, false);
                continue;
            }
            // An unanswered question (no receiver, or its answer dropped) must keep the file.
            overwrite = false;
            emit fileExists(outputName);
            if (!overwrite || isInterruptionRequested()) {
                emit fileCompleted(i, false);
                continue;
            }
            QFile::remove(outputPath);
        }

        const QString output =
            runEncoderTool(conversionArguments(inputPath, quality, outputPath), stopRequested);
        emit fileCompleted(i, output.contains(QLatin1String("##success##"), Qt::CaseSensitive));
    }
}
