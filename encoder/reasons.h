// SPDX-License-Identifier: GPL-3.0-or-later
// Why a conversion failed, in words a user can act on. The program shows the tool's last line as
// the reason: plain words first, then the engine's own line in brackets for those who want it.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace encoder {

// The reasons' texts, translated by the program's translations for the user's language
// (main.cpp); under English or the C locale they are the source texts.
struct Reasons
{
    Q_DECLARE_TR_FUNCTIONS(Reasons)
};

// The engine's line as the user reads it: without the "file:" protocol, and without the input's
// path (the row names the file) or the private folder's (the user never chose it).
QString engineLineForUser(QString line, const QString &input, const QString &privateFolder = {});

// Plain words, then the engine's line in brackets when there is one.
QString withEngineLine(const QString &words, const QString &engineLine);

// Why the input cannot be read at all, from the probe's last line.
QString unreadableReason(const QString &engineLine, bool inputExists, qint64 inputSize,
                         bool isRegularFile = true);
// The input was moved or deleted while it converted.
QString inputGoneReason(const QString &engineLine);
// A name that FAT, exFAT and NTFS drives cannot hold: the characters of it they refuse, empty
// for a name they can.
QString charactersRefusedByDrives(const QString &name);
QString nameRefusedReason(const QString &name);

// An engine that failed on the input halfway.
QString conversionFailedReason(const QString &engineLine);

// An input that ends before the time its container states.
QString endsEarlyReason(double converted, double expected);

// A fault on the output's side, from the engines' messages; empty when they name none.
QString outputFaultReason(const QString &engineText, const QString &privateFolder);

} // namespace encoder
