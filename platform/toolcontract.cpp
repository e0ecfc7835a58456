// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/toolcontract.h"

namespace toolcontract {

namespace {

const QLatin1String inputToken(R"(">")");
const QLatin1String qualityToken("##");
const QLatin1String outputToken(R"("<")");

QStringList templateTokens()
{
    static const QStringList tokens = QString::fromLatin1(argumentTemplate).split(QLatin1Char(' '));
    return tokens;
}

} // namespace

QStringList conversionArguments(const QString &inputPath, int quality, const QString &outputPath)
{
    const QString qualityText = QString::number(quality, 10);
    QStringList arguments;
    for (const QString &token : templateTokens()) {
        if (token == inputToken)
            arguments << inputPath;
        else if (token == qualityToken)
            arguments << qualityText;
        else if (token == outputToken)
            arguments << outputPath;
        else
            arguments << token;
    }
    return arguments;
}

bool matchConversion(const QStringList &arguments, ConversionCall *call)
{
    const QStringList tokens = templateTokens();
    if (arguments.size() != tokens.size())
        return false;
    QStringList qualities;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        const QString &argument = arguments.at(i);
        if (token == inputToken)
            call->inputPath = argument;
        else if (token == qualityToken)
            qualities << argument;
        else if (token == outputToken)
            call->outputPath = argument;
        else if (argument != token)
            return false;
    }
    call->videoQuality = qualities.value(0);
    call->audioQuality = qualities.value(1);
    return !call->inputPath.isEmpty() && !call->outputPath.isEmpty();
}

QString outputText(const QByteArray &output)
{
    const qsizetype nul = output.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? output : output.left(nul));
}

QByteArray fileIdentity(quint64 device, quint64 inode)
{
    return QByteArray::number(device) + ':' + QByteArray::number(inode);
}

QStringList probeArguments(const QString &inputPath)
{
    return {QStringLiteral("-i"), inputPath};
}

QByteArray probeAnswer(quint32 seconds)
{
    return '$' + QByteArray::number(seconds) + "$\n";
}

qlonglong parseProbeAnswer(const QString &output)
{
    const qsizetype first = output.indexOf(QLatin1Char('$'));
    const qsizetype last = output.lastIndexOf(QLatin1Char('$'));
    return output.mid(first + 1, last - first - 1).toLongLong(nullptr, 10);
}

} // namespace toolcontract
