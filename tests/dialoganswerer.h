// SPDX-License-Identifier: GPL-3.0-or-later
// Answers the program's modal message boxes from a timer, by button text, and records each one.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>

struct SeenDialog
{
    QString title;
    QString text;
    QStringList buttons; // in the order they were added
    QString defaultButton;
    bool escapeIgnored = false; // Escape left it open, so no button answers for it
};

class DialogAnswerer : public QObject
{
public:
    DialogAnswerer()
    {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, &DialogAnswerer::poll);
        timer.start();
    }

    // Answers for the next dialogs, in order; an empty answer leaves that dialog open. A dialog
    // with no answer left is recorded and closed without a button, so that an unexpected one
    // fails its test instead of hanging it.
    QStringList answers;
    QList<SeenDialog> seen;
    // Runs when a dialog appears, before it is answered (to look at the window meanwhile).
    std::function<void(const SeenDialog &)> onDialog;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == current)
            return;
        current = box;
        SeenDialog dialog;
        dialog.title = box->windowTitle();
        dialog.text = box->text();
        const QList<QAbstractButton *> buttons = box->buttons();
        for (QAbstractButton *button : buttons)
            dialog.buttons << button->text();
        if (box->defaultButton())
            dialog.defaultButton = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Escape);
        dialog.escapeIgnored = box->isVisible();
        seen << dialog;
        if (!dialog.escapeIgnored)
            return;
        if (onDialog)
            onDialog(dialog);
        if (answers.isEmpty()) {
            qWarning("no answer left for dialog \"%s\"", qPrintable(dialog.title));
            box->reject();
            return;
        }
        const QString answer = answers.takeFirst();
        if (answer.isEmpty())
            return;
        for (QAbstractButton *button : buttons) {
            if (button->text() == answer) {
                button->click();
                return;
            }
        }
        qWarning("dialog has no button %s", qPrintable(answer));
        box->reject();
    }

    QTimer timer;
    QPointer<QMessageBox> current;
};
