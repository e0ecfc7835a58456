// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/progress.h"

#include "platform/platform.h"
#include "platform/toolcontract.h"

namespace encoder {

// The message name is registered once, and its id is used for every post.
SecondsPoster::SecondsPoster()
    : messageId(platform::registerMessage(toolcontract::progressMessageName))
{}

void SecondsPoster::post(double convertedSeconds)
{
    // The seconds are truncated and posted only when they rise: 12.4 and then 12.9 post 12 once.
    // Zero is never posted, since postedSeconds starts at 0.
    const auto seconds = qint64(convertedSeconds);
    if (seconds > postedSeconds) {
        postedSeconds = seconds;
        platform::postMessage(messageId, quint64(seconds));
    }
}

Progress::Progress(int engines)
    : convertedUs(size_t(engines), 0),
      frames(size_t(engines), 0),
      duplicates(size_t(engines), 0),
      drops(size_t(engines), 0)
{
    sinceAdvance.start();
}

LineHandler Progress::reader(int engine)
{
    // The handler keeps this, so the Progress must outlive the engine that reads the lines.
    return [this, engine](const QByteArray &line) { read(size_t(engine), line); };
}

double Progress::convertedSeconds() const
{
    // The engines' converted times are summed: 2,500,000 µs and 1,000,000 µs give 3.5 s.
    qint64 sum = 0;
    for (const qint64 us : convertedUs)
        sum += us;
    return sum / 1e6;
}

void Progress::read(size_t engine, const QByteArray &line)
{
    const qsizetype equals = line.indexOf('=');
    // This skips lines with no '=' and lines with an empty key.
    if (equals <= 0)
        return;
    const QByteArray key = line.left(equals);
    bool ok = false;
    const qint64 value = line.mid(equals + 1).trimmed().toLongLong(&ok);
    if (!ok)
        return; // "N/A" before the first frame
    if (key == "frame") {
        frames[engine] = value;
    } else if (key == "dup_frames") {
        duplicates[engine] = value;
    } else if (key == "drop_frames") {
        drops[engine] = value;
    } else if (key == "out_time_us" && value > convertedUs[engine]) {
        convertedUs[engine] = value;
        sinceAdvance.restart();
        poster.post(convertedSeconds());
    }
}

} // namespace encoder
