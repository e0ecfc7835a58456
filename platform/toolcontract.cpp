// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/toolcontract.h"

#include <cmath>

namespace toolcontract {

namespace {

// The placeholder tokens as they come out of splitting argumentTemplate on blanks. The quotes
// belong to the token, so only the quoted ">" and "<" stand for paths; "##" is bare.
const QLatin1String inputToken(R"(">")");
const QLatin1String qualityToken("##");
const QLatin1String outputToken(R"("<")");

QStringList templateTokens()
{
    // Split once and kept. The template has single blanks between its words, so it gives 13 tokens
    // with none empty.
    static const QStringList tokens = QString::fromLatin1(argumentTemplate).split(QLatin1Char(' '));
    return tokens;
}

} // namespace

int videoQuantiser(int quality)
{
    // Out-of-range qualities are clamped first, so 150 is treated as 99 and gives 2. Quality 50
    // gives round(31 * (2/31)^(50/99)) = round(31 * 0.2506) = round(7.77) = 8.
    quality = qBound(minQuality, quality, maxQuality);
    return int(std::lround(31.0 * std::pow(2.0 / 31.0, quality / double(maxQuality))));
}

int audioBitrateKbps(int quality)
{
    // Quality 50 gives round(64 * 5^(50/99)) = round(64 * 2.254) = 144 kbit/s; -5 is clamped to 0
    // and gives 64.
    quality = qBound(minQuality, quality, maxQuality);
    return int(std::lround(64.0 * std::pow(5.0, quality / double(maxQuality))));
}

QStringList conversionArguments(const QString &inputPath, int quality, const QString &outputPath)
{
    // The quality goes into both "##" slots as the number it was given. It is neither clamped nor
    // turned into a quantiser or bitrate here.
    const QString qualityText = QString::number(quality, 10);
    QStringList arguments;
    // Each token becomes exactly one argument, so a path with blanks or quotes in it stays whole.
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
    // The arguments must match the template token for token, with fixed tokens compared exactly.
    // On a false result, call may already hold some captured values.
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
    // The template has two "##" tokens, so the first is taken as the video quality and the second
    // as the audio quality.
    call->videoQuality = qualities.value(0);
    call->audioQuality = qualities.value(1);
    // A call with the right shape still fails if either path is empty.
    return !call->inputPath.isEmpty() && !call->outputPath.isEmpty();
}

QString outputText(const QByteArray &output)
{
    // Text after the first NUL is dropped: "ab\0cd" reads as "ab". With no NUL, the whole output
    // is kept.
    const qsizetype nul = output.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? output : output.left(nul));
}

QByteArray FileIdentity::text() const
{
    // The six numbers joined by ':', in the order fromText reads them back.
    return QByteArray::number(device) + ':' + QByteArray::number(inode) + ':'
           + QByteArray::number(size) + ':' + QByteArray::number(modified) + ':'
           + QByteArray::number(changed) + ':' + QByteArray::number(born);
}

FileIdentity FileIdentity::fromText(const QByteArray &text)
{
    const QList<QByteArray> fields = text.split(':');
    // Anything other than exactly six fields gives the default identity, whose inode is 0, so
    // isValid() is false.
    if (fields.size() != 6)
        return {};
    bool ok[6] = {};
    FileIdentity identity;
    identity.device = fields.at(0).toULongLong(&ok[0]);
    identity.inode = fields.at(1).toULongLong(&ok[1]);
    identity.size = fields.at(2).toLongLong(&ok[2]);
    identity.modified = fields.at(3).toLongLong(&ok[3]);
    identity.changed = fields.at(4).toLongLong(&ok[4]);
    identity.born = fields.at(5).toLongLong(&ok[5]);
    // One field that is not a decimal number makes the whole identity invalid.
    for (const bool fieldOk : ok) {
        if (!fieldOk)
            return {};
    }
    return identity;
}

bool FileIdentity::isSameButRenamed(const FileIdentity &other) const
{
    // The change time is left out because a rename moves it; operator== adds it back.
    return isSameInode(other) && size == other.size && modified == other.modified
           && born == other.born;
}

QStringList probeArguments(const QString &inputPath)
{
    return {QStringLiteral("-i"), inputPath};
}

QByteArray probeAnswer(quint32 seconds)
{
    // 75 seconds gives "$75$\n".
    return '$' + QByteArray::number(seconds) + "$\n";
}

qlonglong parseProbeAnswer(const QString &output)
{
    // With no '$', first and last are both -1 and mid(0, -1) takes the whole text. With one '$',
    // first equals last and mid takes everything after it. "x$42$\n" gives "42".
    const qsizetype first = output.indexOf(QLatin1Char('$'));
    const qsizetype last = output.lastIndexOf(QLatin1Char('$'));
    return output.mid(first + 1, last - first - 1).toLongLong(nullptr, 10);
}

} // namespace toolcontract
