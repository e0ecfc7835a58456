// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' one watcher for the program's modal dialogs: it answers them as told, records what
// each one showed, and fails the test on a dialog nobody expected (closing it, so that nothing
// hangs). Progress dialogs are left alone.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>

struct SeenDialog
{
    QString title;
    QString text;
    QString informative; // the box's informative text, under its text
    QStringList buttons; // in the order they were added, without mnemonic marks
    QString details;     // the box's detailed text, behind its own details button
    QString defaultButton;
    QString checkBox; // the text of the box's check box, if it has one
    bool checkBoxHasKey = false; // it has an access key (Alt and a letter)
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int height = 0;       // of the box with its frame, as it came up
    int screenHeight = 0; // the room its screen has
    QMessageBox::StandardButtons standardButtons;
    bool escapeIgnored = false; // looked at only with pressEscapeFirst
};

class DialogWatcher : public QObject
{
public:
    DialogWatcher()
    {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, &DialogWatcher::poll);
        timer.start();
    }

    // Answers for the next message boxes, in order, by button text; an empty answer leaves that
    // box open (for something else to take away). checked(answer) ticks the box's check box
    // first; escape presses Escape on it.
    QStringList answers;
    static QString checked(const QString &answer) { return checkMark + answer; }
    static inline const QString escape = QStringLiteral("<Escape>");
    // What to do with the next file dialogs, in order; each handler must close its dialog.
    QList<std::function<void(QFileDialog *)>> fileDialogs;
    // Presses Escape on each message box before answering it, to see whether it stays open.
    bool pressEscapeFirst = false;
    // Runs when a message box appears, before it is answered (to look at the window meanwhile).
    std::function<void(const SeenDialog &)> onDialog;

    QList<SeenDialog> seen;

private:
    static QString plain(QString text) { return text.remove(QLatin1Char('&')); }

    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == current)
            return;
        current = modal;
        // Progress is shown, not asked: it goes away by itself.
        if (qobject_cast<QProgressDialog *>(modal))
            return;
        if (auto *chooser = qobject_cast<QFileDialog *>(modal)) {
            SeenDialog dialog;
            dialog.title = chooser->windowTitle();
            seen << dialog;
            if (fileDialogs.isEmpty())
                return unexpected(chooser);
            fileDialogs.takeFirst()(chooser);
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return unexpected(modal);

        SeenDialog dialog;
        dialog.title = box->windowTitle();
        dialog.text = box->text();
        dialog.informative = box->informativeText();
        dialog.details = box->detailedText();
        QList<QAbstractButton *> buttons = box->buttons();
        // The box's own button that shows the details is not one of the dialog's answers, nor is
        // a button nobody sees.
        buttons.removeIf([](QAbstractButton *button) {
            return button->text().endsWith(QLatin1String("Details...")) || button->isHidden();
        });
        for (QAbstractButton *button : buttons)
            dialog.buttons << plain(button->text());
        if (box->defaultButton())
            dialog.defaultButton = plain(box->defaultButton()->text());
        if (box->checkBox()) {
            dialog.checkBox = plain(box->checkBox()->text());
            dialog.checkBoxHasKey = box->checkBox()->text().contains(QLatin1Char('&'));
        }
        dialog.icon = box->icon();
        dialog.height = box->frameGeometry().height();
        if (const QScreen *screen = box->screen())
            dialog.screenHeight = screen->availableGeometry().height();
        dialog.standardButtons = box->standardButtons();
        if (pressEscapeFirst) {
            QTest::keyClick(box, Qt::Key_Escape);
            dialog.escapeIgnored = box->isVisible();
        }
        seen << dialog;
        if (!box->isVisible())
            return;
        if (onDialog)
            onDialog(dialog);
        if (answers.isEmpty())
            return unexpected(box);
        QString answer = answers.takeFirst();
        if (answer.isEmpty())
            return;
        if (answer == escape)
            return QTest::keyClick(box, Qt::Key_Escape);
        if (answer.startsWith(checkMark)) {
            answer.remove(0, checkMark.size());
            if (!box->checkBox())
                return unexpected(box);
            box->checkBox()->setChecked(true);
        }
        for (QAbstractButton *button : buttons) {
            if (plain(button->text()) == answer)
                return button->click();
        }
        unexpected(box);
    }

    void unexpected(QWidget *dialog)
    {
        const QByteArray what = "unexpected dialog \"" + dialog->windowTitle().toUtf8() + '"';
        QTest::qFail(what.constData(), __FILE__, __LINE__);
        if (auto *window = qobject_cast<QDialog *>(dialog))
            window->reject();
        else
            dialog->close();
    }

    static inline const QString checkMark = QStringLiteral("[x] ");
    QTimer timer;
    QPointer<QWidget> current;
};
