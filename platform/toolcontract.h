// SPDX-License-Identifier: GPL-3.0-or-later
// What the program and its encoder tool agree on, written once for both sides: the progress
// message's name, the success marker, the probe's answer and the conversion's argument template.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace toolcontract {

// Posted by the tool with the whole seconds converted so far in wParam.
inline constexpr char progressMessageName[] = "ProgressMessage";

// Printed by the tool on standard output once the MP4 file is in place, and only then.
inline constexpr char successMarker[] = "##success##";

// Starts every line the tool writes on standard error; on failure the last such line is its
// reason, which the program shows.
inline constexpr char reasonPrefix[] = "ffmpeg (quorvel encoder): ";

// The tool's standard output as the program reads it: Latin-1, up to the first NUL.
QString outputText(const QByteArray &output);

// The conversion's argument template: one argument per blank-separated token; ">" stands for the
// input path, each "##" for the quality and "<" for the output path.
inline constexpr char argumentTemplate[] =
    R"(-i ">" -vcodec mpeg4 -aq ## -acodec aac -strict experimental -aq ## "<")";

// Quality 0..99 runs from the smallest file to the best picture and sound. Both scales are
// geometric, so every step of the slider changes the size by about the same ratio:
//   video: mpeg4 -q:v round(31 * (2/31)^(q/99)), 31 at 0 down to 2 at 99 (8 at 50)
//   audio: aac -b:a round(64 * 5^(q/99)) kbit/s, 64k at 0 up to 320k at 99 (144k at 50)
constexpr int minQuality = 0;
constexpr int maxQuality = 99;
int videoQuantiser(int quality);
int audioBitrateKbps(int quality);

// The template filled in: each path becomes one whole argument, never searched again.
QStringList conversionArguments(const QString &inputPath, int quality, const QString &outputPath);

// The tool's side: true when arguments have the template's shape; the placeholders' values are
// handed back as given (the qualities unchecked).
struct ConversionCall
{
    QString inputPath;
    QString videoQuality;
    QString audioQuality;
    QString outputPath;
};
bool matchConversion(const QStringList &arguments, ConversionCall *call);

// Beside the fixed arguments, in the tool's environment: the one file that the tool may replace
// at the output name, as its identity. Without it the tool never replaces anything.
inline constexpr char replaceableVariable[] = "QUORVEL_REPLACEABLE_OUTPUT";

// Also beside them: how many cores the tool may use for its file, when the program runs several
// files side by side. Without it the tool counts the cores itself.
inline constexpr char coresVariable[] = "QUORVEL_CORES";

// A file at least this long (whole seconds, as the probe tells) may be split by the tool over
// every core it is given; shorter ones convert in one pass.
inline constexpr uint splitSeconds = 16;

// A file's identity as that variable holds it, "DEVICE:INODE:SIZE:MTIME:CTIME:BIRTH" in decimal
// (times in nanoseconds, birth -1 where the file system does not keep it). The device and inode
// alone do not tell: a new file may get the inode of one just deleted, and a file rewritten in
// place keeps its own.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modified = 0; // ns
    qint64 changed = 0;  // ns: also moves when the file is renamed
    qint64 born = -1;    // ns; -1 where unknown

    QByteArray text() const;
    // Invalid (inode 0) where the text is not such an identity.
    static FileIdentity fromText(const QByteArray &text);
    bool isValid() const { return inode != 0; }
    bool isSameInode(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode;
    }
    // The same file with the same content; a rename in between is allowed for.
    bool isSameButRenamed(const FileIdentity &other) const;
    bool operator==(const FileIdentity &other) const
    {
        return isSameButRenamed(other) && changed == other.changed;
    }
};

// How long the program gives the tool after its SIGTERM, and the tool its engines: the tool must
// outlast its engines to remove its files.
inline constexpr int toolStopGraceMs = 10000;
inline constexpr int engineStopGraceMs = 3000;
static_assert(toolStopGraceMs > engineStopGraceMs + 2000,
              "the program waits longer than the tool waits for its engines");

// The duration probe: "-i INPUT".
QStringList probeArguments(const QString &inputPath);

// The probe's answer on standard output: the whole duration in seconds between two "$".
QByteArray probeAnswer(quint32 seconds);

// Reads the number between the first and the last "$" of the probe's output as a signed decimal
// (no "$" at all: the whole text; one "$": the text after it). Anything that is not such a number
// gives 0.
qlonglong parseProbeAnswer(const QString &output);

} // namespace toolcontract
