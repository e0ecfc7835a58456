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
    // Several tools may be at work: the kernel tells which one sent it. A message from a process
    // the worker did not start moves nothing.
    ConversionThread *thread = conversionThreadInstance;
    const int index = thread ? thread->fileOfTool(msg->sender) : -1;
    if (index >= 0)
        emit thread->fileProgress(index, quint32(msg->wParam));
    return true;
}

bool ProgressBridge::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
    if (eventType != platform::messageEventType())
        return false;
    return progressEventFilter(message);
}
