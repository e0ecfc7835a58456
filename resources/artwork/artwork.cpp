// SPDX-License-Identifier: GPL-3.0-or-later
// Draws Quorvel's banner and icons and writes them into the source tree, so that the committed
// images can be made again from this file: `cmake --build build --target artwork`.
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The icon's gradient ends, also used for the banner's MP4 chip.
const QColor iconTop(0xff, 0x8a, 0x1e);
const QColor iconBottom(0xe0, 0x3a, 0x3a);
const QColor bannerLeft(0x12, 0x1c, 0x33);
const QColor bannerRight(0x1e, 0x36, 0x66);

// Pinned font files, so that the banner does not depend on which fonts fontconfig prefers.
QString loadFont(const QString &file)
{
    // On failure, the error is printed and the generic "Sans" family is used, so drawing still
    // goes on.
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0) {
        std::fprintf(stderr, "artwork: cannot load %s\n", qPrintable(file));
        return QStringLiteral("Sans");
    }
    return QFontDatabase::applicationFontFamilies(id).value(0);
}

// The icon: a warm rounded square with a white play sign. Each size is drawn at its own
// resolution; below 32 px the film perforations are left out, they would only be noise.
void paintIcon(QPainter &p, const QRectF &r)
{
    const qreal s = r.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // The body is inset by half a pixel at 16 px and by s/32 otherwise, so 64 px gives 2 px.
    const qreal inset = s <= 16 ? 0.5 : s / 32;
    const QRectF body = r.adjusted(inset, inset, -inset, -inset);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, iconTop);
    fill.setColorAt(1, iconBottom);
    p.setBrush(fill);
    // The corner radius is a fifth of the side, so the rounding scales with the icon.
    p.drawRoundedRect(body, s * 0.2, s * 0.2);

    if (s >= 32) {
        // Perforations along the top and bottom edge, like a strip of film.
        p.setBrush(QColor(255, 255, 255, 110));
        const int holes = 4;
        // The body width is cut into nine slots; holes fill slots 1, 3, 5 and 7, leaving a gap at
        // both ends. A 60-unit body gives slots of about 6.67.
        const qreal w = body.width() / (holes * 2 + 1);
        const qreal h = s * 0.07;
        for (int i = 0; i < holes; ++i) {
            const qreal x = body.left() + w * (2 * i + 1);
            p.drawRoundedRect(QRectF(x, body.top() + h * 0.8, w, h), h * 0.3, h * 0.3);
            // The bottom hole ends 0.8 h above the body's bottom edge, mirroring the top row's 0.8
            // h below the top.
            p.drawRoundedRect(QRectF(x, body.bottom() - h * 1.8, w, h), h * 0.3, h * 0.3);
        }
    }

    // The play sign, nudged right so that it looks centred.
    const qreal t = s <= 16 ? 0.30 : 0.26;
    const QPointF c = body.center() + QPointF(s * 0.04, 0);
    QPainterPath play;
    // The triangle is 1.8·s·t wide and 2·s·t high. At s = 64 and t = 0.26 that is about 30 by 33
    // px.
    play.moveTo(c + QPointF(-s * t * 0.8, -s * t));
    play.lineTo(c + QPointF(s * t * 1.0, 0));
    play.lineTo(c + QPointF(-s * t * 0.8, s * t));
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
    p.restore();
}

QImage icon(int size)
{
    // The image is painted premultiplied, then converted to plain ARGB32. dib() copies
    // qRed/qGreen/qBlue/qAlpha straight from the scan lines, so it gets unpremultiplied values.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintIcon(p, QRectF(0, 0, size, size));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void drawChip(QPainter &p, const QRectF &r, const QString &text, const QColor &fill,
              const QColor &ink, const QFont &font)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The chip's corner radius is 30% of its height.
    p.drawRoundedRect(r, r.height() * 0.3, r.height() * 0.3);
    p.setPen(ink);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, text);
}

// Drawn in the 580x100 layout at any scale, so that the 2x banner is as sharp as the 1x one.
QImage banner(const QString &sans, const QString &sansBold, int scale)
{
    // The image is opaque, and the gradient below covers every pixel.
    QImage image(580 * scale, 100 * scale, QImage::Format_RGB32);
    QPainter p(&image);
    // From here on, all coordinates are in the 580x100 layout whatever the scale.
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient back(0, 0, 580, 100);
    back.setColorAt(0, bannerLeft);
    back.setColorAt(1, bannerRight);
    p.fillRect(QRectF(0, 0, 580, 100), back);

    paintIcon(p, QRectF(18, 18, 64, 64));

    QFont title(sansBold);
    title.setPixelSize(36);
    title.setBold(true);
    p.setPen(Qt::white);
    p.setFont(title);
    p.drawText(QRectF(98, 14, 240, 44), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quorvel"));

    QFont subtitle(sans);
    subtitle.setPixelSize(15);
    p.setPen(QColor(0xc4, 0xd2, 0xea));
    p.setFont(subtitle);
    p.drawText(QRectF(100, 56, 240, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Batch video converter"));

    // Many formats in, MP4 out.
    QFont small(sansBold);
    small.setPixelSize(11);
    small.setBold(true);
    const QColor chipFill(255, 255, 255, 36);
    const QColor chipInk(0xdd, 0xe6, 0xf5);
    const QStringList inputs{QStringLiteral("AVI"), QStringLiteral("MKV"), QStringLiteral("MOV")};
    // The chips sit at y 21, 42 and 63. Each is 17 high, leaving 4 between them.
    for (int i = 0; i < inputs.size(); ++i)
        drawChip(p, QRectF(360, 21 + i * 21, 46, 17), inputs.at(i), chipFill, chipInk, small);

    p.setPen(QPen(QColor(0xc4, 0xd2, 0xea), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(420, 50), QPointF(452, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc4, 0xd2, 0xea));
    // The arrow head starts at x 450, overlapping the shaft that ends at 452, so no gap shows
    // between them.
    p.drawPolygon(QPolygonF({QPointF(450, 43), QPointF(461, 50), QPointF(450, 57)}));

    QFont big(sansBold);
    big.setPixelSize(20);
    big.setBold(true);
    // The gradient spans y 30 to 70, the same as the chip below it.
    QLinearGradient chip(QPointF(0, 30), QPointF(0, 70));
    chip.setColorAt(0, iconTop);
    chip.setColorAt(1, iconBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(chip);
    p.drawRoundedRect(QRectF(472, 30, 84, 40), 9, 9);
    p.setPen(Qt::white);
    p.setFont(big);
    p.drawText(QRectF(472, 30, 84, 40), Qt::AlignCenter, QStringLiteral("MP4"));
    p.end();
    return image;
}

// One icon image as a Windows DIB: header, bottom-up BGRA rows, then the 1-bit AND mask that
// older readers use for transparency.
QByteArray dib(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    // Each mask row is padded to whole 32-bit words: 16 px gives 4 bytes, 48 px gives 8.
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // The height is doubled because, in an icon DIB, it counts the colour rows and the mask rows
    // together. The image-size field is both parts: 32 px gives 4096 + 128 = 4224.
    s << quint32(40) << qint32(w) << qint32(h * 2) << quint16(1) << quint16(32) << quint32(0)
      << quint32(w * h * 4 + maskStride * h) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    // DIB rows run bottom-up, so the last scan line is written first.
    for (int y = h - 1; y >= 0; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            s << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
              << quint8(qAlpha(line[x]));
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        s.writeRawData(row.constData(), row.size());
    }
    return out;
}

QByteArray png(const QImage &image)
{
    QByteArray out;
    QDataStream unused(&out, QIODevice::WriteOnly);
    // The PNG is written through the stream's device into out.
    image.save(unused.device(), "PNG");
    return out;
}

// A multi-image .ico: the 256 px entry as PNG (as Windows itself writes it), the others as DIBs.
QByteArray ico(const QList<int> &sizes)
{
    QList<QByteArray> images;
    for (int size : sizes)
        images << (size >= 256 ? png(icon(size)) : dib(icon(size)));

    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // The icon directory header: reserved 0, type 1 for icons, then the image count.
    s << quint16(0) << quint16(1) << quint16(sizes.size());
    // Image data begins after the 6-byte header and one 16-byte entry per image; five sizes give
    // 86.
    quint32 offset = 6 + 16 * sizes.size();
    for (int i = 0; i < sizes.size(); ++i) {
        // A width or height byte of 0 stands for 256.
        const quint8 side = sizes.at(i) >= 256 ? 0 : quint8(sizes.at(i));
        s << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32)
          << quint32(images.at(i).size()) << offset;
        offset += images.at(i).size();
    }
    for (const QByteArray &image : images)
        s.writeRawData(image.constData(), image.size());
    return out;
}

bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // The file is truncated first, and a short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        std::fprintf(stderr, "artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object is created before any font is loaded or image painted.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR\n", argv[0]);
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    // The DejaVu files are read from this fixed path. If one is missing, loadFont falls back to
    // "Sans".
    const QString fonts = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    const QString sans = loadFont(fonts + QStringLiteral("DejaVuSans.ttf"));
    const QString sansBold = loadFont(fonts + QStringLiteral("DejaVuSans-Bold.ttf"));

    bool ok = true;
    for (int scale : {1, 2}) {
        QByteArray jpeg;
        QDataStream stream(&jpeg, QIODevice::WriteOnly);
        banner(sans, sansBold, scale).save(stream.device(), "JPEG", 92);
        const QString name = scale == 1 ? QStringLiteral("MP4") : QStringLiteral("MP4@2x");
        // The write comes before && ok, so it still runs after an earlier failure.
        ok = write(source.filePath(QStringLiteral("resources/banners/") + name), jpeg) && ok;
    }
    ok = write(source.filePath(QStringLiteral("resources/banners/ICON_VIDEO.ico")),
               ico({256, 128, 64, 32, 16}))
         && ok;
    // These PNGs include a 48 px size, which the .ico does not carry.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString path = source.filePath(QStringLiteral("data/icons/quorvel-%1.png").arg(size));
        ok = write(path, png(icon(size))) && ok;
    }
    // The result is 1 when any file failed to write; a wrong argument count returned 2 above.
    return ok ? 0 : 1;
}
