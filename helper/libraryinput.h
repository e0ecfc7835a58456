// SPDX-License-Identifier: GPL-3.0-or-later
// A file's streams read in this process with FFmpeg's own libraries, for adding many files at
// once: the answer ffprobe would give (the same fields, in the same JSON shape), so that it can be
// kept for the conversion, at a millisecond or a few a file instead of a process each.
#pragma once

#include "encoder/keptprobe.h"

#include <QList>
#include <QString>

#include <optional>

struct AVFormatContext;

namespace encoder {

// ffprobe's answer to the tool's probe for that file; none where the libraries cannot read it.
std::optional<ProbeAnswer> readWithLibraries(const QString &input);

// A file opened once for every question a conversion's plan asks of it: its streams, then where
// its keyframes are. Each answer is the one ffprobe gives to the same question (ffprobe.h), in
// the same units, without a process each.
class LibraryInput
{
public:
    explicit LibraryInput(const QString &input);
    ~LibraryInput();
    LibraryInput(const LibraryInput &) = delete;
    LibraryInput &operator=(const LibraryInput &) = delete;

    bool isOpen() const { return context != nullptr; }
    std::optional<ProbeAnswer> answer() const;
    // As keyframesBefore: negative entries where none was found; all negative on failure.
    QList<double> keyframesBefore(int videoIndex, const QList<double> &times);
    // As keyframesAround; empty where none was found or the search failed.
    QList<double> keyframesAround(int videoIndex, const QList<double> &times, double before,
                                  double after);

private:
    bool open();
    void close();

    QString path;
    AVFormatContext *context = nullptr;
    bool readFrom = false; // packets were read since it was opened
};

} // namespace encoder
