// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>

// The id of "ProgressMessage", registered by start-up before anything else.
extern quint32 progressMessageId;

// Turns a progress message from an encoder tool the worker started into the worker's
// fileProgress signal for that tool's file. message points at a platform::Message; true means
// it was consumed.
bool progressEventFilter(void *message);

// Hands the GUI thread's queued messages to progressEventFilter.
class ProgressBridge : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
};
