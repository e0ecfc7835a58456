// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/progressbridge.h"

#include "conversion/conversionthread.h"
#include "platform/platform.h"

quint32 progressMessageId = 0;

bool progressEventFilter(void *message)
{
    const auto *msg = static_cast<const platform::Message *>(message);
    if (msg->message != progressMessageId)
        return false;
    if (ConversionThread *thread = conversionThreadInstance)
        emit thread->fileProgress(thread->currentIndex, quint32(msg->wParam));
    return true;
}

bool ProgressBridge::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
    if (eventType != platform::messageEventType())
        return false;
    return progressEventFilter(message);
}
