// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the -progress lines of the engines of one conversion, and posts each newly completed
// second of their sum to the program that started the tool.
#pragma once

#include "encoder/engine.h"

#include <QElapsedTimer>

#include <vector>

namespace encoder {

// Posts each newly completed second of a conversion, once, as "ProgressMessage" to the queue of
// the program that started the tool; started from a shell, there is none, and nothing happens.
class SecondsPoster
{
public:
    SecondsPoster();
    void post(double convertedSeconds);

private:
    const quint32 messageId;
    qint64 postedSeconds = 0;
};

// The engines' -progress lines: how far each has converted and how many frames it wrote.
class Progress
{
public:
    explicit Progress(int engines);

    // The line handler for one engine's standard output.
    LineHandler reader(int engine);

    double convertedSeconds() const;
    int engines() const { return int(convertedUs.size()); }
    // What an engine reported last: frames written, and of them duplicated or dropped to keep
    // a constant frame rate.
    qint64 framesOf(int engine) const { return frames.at(size_t(engine)); }
    qint64 duplicatesOf(int engine) const { return duplicates.at(size_t(engine)); }
    qint64 dropsOf(int engine) const { return drops.at(size_t(engine)); }

    // Safe to ask from the engines' waiting loop, on the thread that reads the lines.
    bool stalled(int limitMs) const { return sinceAdvance.hasExpired(limitMs); }

private:
    void read(size_t engine, const QByteArray &line);

    SecondsPoster poster;
    std::vector<qint64> convertedUs;
    std::vector<qint64> frames;
    std::vector<qint64> duplicates;
    std::vector<qint64> drops;
    QElapsedTimer sinceAdvance;
};

} // namespace encoder
