// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/colours.h"

#include <QFile>
#include <QHash>
#include <QtEndian>

#include <functional>
#include <optional>

namespace encoder {

namespace {

// ISO/IEC 23091-2 code points by FFmpeg's names; 2 is "unspecified".
constexpr quint16 unspecified = 2;

// Looks the name up in a table built once; any name it lacks, empty included, gives 2, the
// unstated code. For example, "bt709" gives 1 and "bt2020" gives 9.
quint16 primariesCode(const QString &name)
{
    static const QHash<QString, quint16> codes{
        {"bt709", 1},  {"bt470m", 4},    {"bt470bg", 5},   {"smpte170m", 6},
        {"smpte240m", 7}, {"film", 8},   {"bt2020", 9},    {"smpte428", 10},
        {"smpte431", 11}, {"smpte432", 12}, {"jedec-p22", 22}};
    return codes.value(name, unspecified);
}

// The same lookup for transfer names: "smpte2084" gives 16, while an empty or unlisted name gives
// 2.
quint16 transferCode(const QString &name)
{
    static const QHash<QString, quint16> codes{
        {"bt709", 1},         {"gamma22", 4},       {"gamma28", 5},      {"smpte170m", 6},
        {"smpte240m", 7},     {"linear", 8},        {"log100", 9},       {"log316", 10},
        {"iec61966-2-4", 11}, {"bt1361e", 12},      {"iec61966-2-1", 13}, {"bt2020-10", 14},
        {"bt2020-12", 15},    {"smpte2084", 16},    {"smpte428", 17},    {"arib-std-b67", 18}};
    return codes.value(name, unspecified);
}

// Only six matrices are listed. Any other name, an RGB picture's included, falls to 2, which
// isKeptMatrix reads as a matrix not kept.
quint16 matrixCode(const QString &name)
{
    static const QHash<QString, quint16> codes{{"bt709", 1},     {"fcc", 4},       {"bt470bg", 5},
                                               {"smpte170m", 6}, {"smpte240m", 7}, {"bt2020nc", 9}};
    return codes.value(name, unspecified);
}

// The matrices an MPEG-4 output can keep its input's YUV in, as it is.
bool isKeptMatrix(const QString &name)
{
    return matrixCode(name) != unspecified;
}

// Passes the name on only when its table knows it, so an unlisted primaries or transfer name is
// left unstated (empty) and is written as 2.
QString statedOr(const QString &name, quint16 code)
{
    return code == unspecified ? QString() : name;
}

// The matrix players take for an unstated one: a 1080-line picture gets bt709, and a 576-line one
// gets smpte170m.
QString matrixForSize(const StreamInfo &video)
{
    return QLatin1String(video.height >= 720 ? "bt709" : "smpte170m");
}

// A box's size and type at offset in data, its contents' range; none for a box cut short.
struct Box
{
    QByteArray type;
    qsizetype contents = 0;
    qsizetype end = 0;
};

// Reads a 32-bit big-endian size. A size of 1 means a 64-bit size follows; a size of 0 means the
// box runs to limit. For example, size 24 at offset 100 gives contents 108 and end 124.
std::optional<Box> boxAt(const QByteArray &data, qsizetype offset, qsizetype limit)
{
    if (offset + 8 > limit)
        return std::nullopt;
    quint64 size = qFromBigEndian<quint32>(data.constData() + offset);
    qsizetype header = 8;
    if (size == 1) {
        if (offset + 16 > limit)
            return std::nullopt;
        size = qFromBigEndian<quint64>(data.constData() + offset + 8);
        header = 16;
    } else if (size == 0) {
        size = quint64(limit - offset);
    }
    // A size smaller than its own header, or one reaching past limit, gives none, so no walk ever
    // reads past its parent box.
    if (size < quint64(header) || size > quint64(limit - offset))
        return std::nullopt;
    return Box{data.mid(offset + 4, 4), offset + header, offset + qsizetype(size)};
}

// Where the "nclx" colour box's code points start in the moov box's data, or -1.
qsizetype colourFields(const QByteArray &moov)
{
    // moov > trak > mdia > minf > stbl > stsd > a visual sample entry > colr.
    const QList<QByteArray> path{"trak", "mdia", "minf", "stbl", "stsd"};
    // A std::function, so the lambda can call itself: each depth matches the next name in path,
    // and any box beyond stsd's depth is taken as a sample entry.
    std::function<qsizetype(qsizetype, qsizetype, qsizetype)> walk =
        [&](qsizetype from, qsizetype to, qsizetype depth) -> qsizetype {
        for (qsizetype at = from; at < to;) {
            const std::optional<Box> box = boxAt(moov, at, to);
            if (!box)
                return -1;
            if (depth < path.size() && box->type == path.at(depth)) {
                // stsd: version, flags and the entry count come first.
                const qsizetype children = box->type == "stsd" ? box->contents + 8 : box->contents;
                // Only a find ends the search; a branch that found nothing lets the loop go on to
                // the siblings.
                if (const qsizetype found = walk(children, box->end, depth + 1); found >= 0)
                    return found;
            } else if (depth == path.size()) {
                // A visual sample entry: 78 bytes of its own, then its boxes.
                for (qsizetype inner = box->contents + 78; inner < box->end;) {
                    const std::optional<Box> child = boxAt(moov, inner, box->end);
                    if (!child)
                        break;
                    // An nclx box needs 11 content bytes: 4 for "nclx", then three 2-byte codes
                    // and one flag byte. The offset returned points just past "nclx".
                    if (child->type == "colr" && child->end - child->contents >= 11
                        && moov.mid(child->contents, 4) == "nclx")
                        return child->contents + 4;
                    inner = child->end;
                }
            }
            // Boxes off the path are skipped whole, by their end.
            at = box->end;
        }
        return -1;
    };
    return walk(0, moov.size(), 0);
}

} // namespace

OutputColours outputColours(const StreamInfo &video)
{
    // An HDR picture is tone mapped to BT.709, so all three fields state bt709, whatever the input
    // stated.
    if (video.isHdr())
        return {QStringLiteral("bt709"), QStringLiteral("bt709"), QStringLiteral("bt709")};
    OutputColours colours;
    colours.primaries = statedOr(video.primaries, primariesCode(video.primaries));
    colours.transfer = statedOr(video.transfer, transferCode(video.transfer));
    // An RGB picture, or an unlisted matrix, gets the matrix for its size instead of its own.
    colours.matrix =
        !video.isRgb() && isKeptMatrix(video.matrix) ? video.matrix : matrixForSize(video);
    return colours;
}

QString rgbConversion(const StreamInfo &video)
{
    if (!video.isRgb() || video.isHdr())
        return QString();
    // The scale filter's names for the same matrices.
    const QString matrix = outputColours(video).matrix;
    // The scale filter calls smpte170m "bt601"; bt709 passes through unchanged.
    return QStringLiteral(":out_color_matrix=%1:out_range=tv")
        .arg(matrix == QLatin1String("smpte170m") ? QStringLiteral("bt601") : matrix);
}

bool stateColours(const QString &mp4Path, const OutputColours &colours)
{
    QFile file(mp4Path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // The top-level boxes, read by their headers alone, up to the movie box.
    qint64 at = 0;
    // Steps over the top-level boxes by their headers, without reading their contents, until it
    // reaches moov.
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray header = file.read(16);
        quint64 size = qFromBigEndian<quint32>(header.constData());
        // The 64-bit size is read only when all 16 header bytes came back.
        if (size == 1 && header.size() == 16)
            size = qFromBigEndian<quint64>(header.constData() + 8);
        else if (size == 0)
            size = quint64(file.size() - at);
        // A size under 8, or one past the file's end, stops the walk with false rather than
        // looping or seeking beyond the file.
        if (size < 8 || at + qint64(size) > file.size())
            return false;
        if (header.mid(4, 4) == "moov") {
            // The header size is worked out again from the first 32 bits, since size may by now
            // hold the 64-bit value.
            const qint64 headerSize = qFromBigEndian<quint32>(header.constData()) == 1 ? 16 : 8;
            file.seek(at + headerSize);
            const QByteArray moov = file.read(qint64(size) - headerSize);
            const qsizetype fields = colourFields(moov);
            // The 7 bytes written (three codes and a flag) must all lie inside moov.
            if (fields < 0 || fields + 7 > moov.size())
                return false;
            QByteArray codes(7, '\0');
            qToBigEndian<quint16>(primariesCode(colours.primaries), codes.data());
            qToBigEndian<quint16>(transferCode(colours.transfer), codes.data() + 2);
            qToBigEndian<quint16>(matrixCode(colours.matrix), codes.data() + 4);
            // The full-range flag: the output is in the video range.
            codes[6] = char(quint8(moov.at(fields + 6)) & 0x7f);
            // Overwrites the 7 bytes in place, so the file keeps its size. The result is true only
            // if the seek, the whole write and the flush all succeed.
            return file.seek(at + headerSize + fields) && file.write(codes) == codes.size()
                   && file.flush();
        }
        at += qint64(size);
    }
    return false;
}

} // namespace encoder
