// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversionthread.h"

#include "encodertool.h"

ConversionThread *conversionThreadInstance = nullptr;

ConversionThread::ConversionThread(QObject *parent) : QThread(parent)
{
    conversionThreadInstance = this;
}

ConversionThread::~ConversionThread()
{
    // Destroying a running QThread aborts the program; stop the run and let it end first.
    requestInterruption();
    wait();
    if (conversionThreadInstance == this)
        conversionThreadInstance = nullptr;
}

void ConversionThread::run()
{
    // TODO(worker issue): convert the job list.
}
