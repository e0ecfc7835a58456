// SPDX-License-Identifier: GPL-3.0-or-later
// The colours an output states. A player decodes a picture by the matrix its file states, and
// one that states none as players take it (BT.601 below 720 lines, BT.709 from 720): every
// output states its matrix, so that it shows the colours its input showed as that stated them.
#pragma once

#include "encoder/media.h"

#include <QString>

namespace encoder {

// FFmpeg's names ("bt709", "smpte170m"); empty for unstated.
struct OutputColours
{
    QString primaries;
    QString transfer;
    QString matrix;
    bool operator==(const OutputColours &other) const
    {
        return primaries == other.primaries && transfer == other.transfer
               && matrix == other.matrix;
    }
};

// What the output of that picture states: its own stated matrix, primaries and transfer where
// the output keeps its YUV as it is; for an RGB picture or a matrix it does not state, the one
// players take for its size; for HDR, BT.709 throughout, as it is tone mapped to.
OutputColours outputColours(const StreamInfo &video);

// The scale filter's options that convert an RGB picture to YUV with the output's matrix
// (":out_color_matrix=bt709:out_range=tv"); empty for a YUV picture, which is kept as it is.
QString rgbConversion(const StreamInfo &video);

// Writes the colours into the MP4 file's colour box of its video track ("colr", "nclx", which
// the muxer writes for every video track with +write_colr); false where it has none, or the
// file cannot be written.
bool stateColours(const QString &mp4Path, const OutputColours &colours);

} // namespace encoder
