// SPDX-License-Identifier: GPL-3.0-or-later
// The questions of a conversion's plan asked of the adding helper (its --session), one
// process for the file's streams and every keyframe search: each ffprobe started instead would
// load FFmpeg's libraries again, tens of milliseconds before the parts could start.
#pragma once

#include "encoder/keptprobe.h"
#include "platform/helpercontract.h"

#include <QList>
#include <QProcess>
#include <QString>

#include <functional>
#include <optional>

namespace encoder {

class HelperSession
{
public:
    enum class Failure { None, CannotTell, TimedOut, Stopped };

    // Starts the helper on the input; used from the thread that made it. unwanted, looked at many
    // times a second, ends a wait early, as a stop signal does.
    HelperSession(const QString &program, const QString &input, std::function<bool()> unwanted = {});
    ~HelperSession();
    HelperSession(const HelperSession &) = delete;
    HelperSession &operator=(const HelperSession &) = delete;

    // ffprobe's answer for the file; none where the helper cannot tell (no libraries' answer, it
    // ended, or it gave nothing for timeoutMs), and failure says which. The keyframes are asked
    // of a helper that could tell.
    std::optional<ProbeAnswer> streams(int timeoutMs);
    // As keyframesBefore and keyframesAround (ffprobe.h); none where the helper did not answer.
    std::optional<QList<double>> keyframesBefore(int videoIndex, const QList<double> &times,
                                                 int timeoutMs);
    std::optional<QList<double>> keyframesAround(int videoIndex, const QList<double> &times,
                                                 double before, double after, int timeoutMs);

    Failure failure = Failure::None;

private:
    std::optional<QByteArray> answer(const QByteArray &question, int timeoutMs);
    std::optional<QList<double>> keyframes(const helpercontract::KeyframeQuestion &question,
                                           int timeoutMs);

    QProcess process;
    std::function<bool()> unwanted;
    bool streamsRead = false;
    std::optional<ProbeAnswer> streamsAnswer;
};

// The helper beside this tool; empty where there is none.
QString helperProgram();

} // namespace encoder
