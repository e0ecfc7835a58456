// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/progressbridge.h"
#include "mainwindow/mainwindow.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace {

// The program's only options of its own; they need no display. Every other argument goes to
// QApplication.
bool printedOwnOption(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: quorvel [--help] [--version] [Qt options]\n"
                        "Converts a batch of video files to MP4: add files, choose an output "
                        "folder and a quality,\nthen press Convert. See help.html in the "
                        "program's folder.\n");
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quorvel %s\n", QUORVEL_VERSION);
            return true;
        }
    }
    return false;
}

// The user's language: Qt's own texts (the standard buttons, the file dialogs) from Qt's
// translations, the program's from its folder. English and the C locale keep the source texts.
void installTranslations(QApplication &app)
{
    auto *qt = new QTranslator(&app);
    if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    platform::installProgramTranslations();
}

} // namespace

int main(int argc, char *argv[])
{
    if (printedOwnOption(argc, argv))
        return 0;
    progressMessageId = platform::registerMessage(toolcontract::progressMessageName);
    QApplication app(argc, argv);
    installTranslations(app);
    // A logout or a kill from outside still stops the run, so that the tool removes its files.
    platform::exitOnStopSignals();

    // Without a queue the program still converts; only the bar stops moving within a file.
    platform::startMessageQueue();
    ProgressBridge bridge;
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&bridge);

    MainWindow window;
    window.show();

    // The encoder tool and the help file are found in the program's folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    return platform::exitStatus(app.exec());
}
