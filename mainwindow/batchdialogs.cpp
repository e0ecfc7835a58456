// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/batchdialogs.h"

#include "mainwindow/filebatch.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace {

// Every box of a batch: placed centred over the window and whole on its screen by the program
// itself, since a window manager left to choose may put it at the screen's corner, its title bar
// above the screen. With closesWithoutAnswer, Escape and the close button close it with no
// button clicked, where a box without a Cancel button would ignore them.
class BatchMessageBox : public QMessageBox
{
public:
    BatchMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons,
                    QWidget *parent)
        : QMessageBox(icon, title, text, buttons, parent)
    {}
    bool closesWithoutAnswer = false;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (closesWithoutAnswer && event->matches(QKeySequence::Cancel)) {
            done(QDialog::Rejected);
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (!closesWithoutAnswer) {
            QMessageBox::closeEvent(event);
            return;
        }
        event->accept();
        done(QDialog::Rejected);
    }
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        // Its final size now, not on a later layout pass, so that it can be placed: the layouts
        // inside it first, then the box's own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QEvent layout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &layout);
        // Before it is mapped the box's frame is unknown: the window's stands for it.
        const QMargins frame = frameOf(parentWindow());
        const QRect outer = placeFor(frame);
        if (outer.isValid())
            setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), size()));
    }

private:
    QWidget *parentWindow() const
    {
        QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
        return window && window->isVisible() ? window : nullptr;
    }
    static QMargins frameOf(const QWidget *widget)
    {
        if (!widget)
            return {};
        const QRect outer = widget->frameGeometry();
        const QRect inner = widget->geometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(),
                outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    }
    // Where the box's frame belongs: centred over the window, and whole on its screen where it
    // fits (else its title bar and left edge are). Invalid without a window.
    QRect placeFor(const QMargins &frame) const
    {
        QWidget *window = parentWindow();
        if (!window)
            return {};
        QRect outer(QPoint(), size().grownBy(frame));
        outer.moveCenter(window->frameGeometry().center());
        const QRect area = window->screen()->availableGeometry();
        outer.moveRight(std::min(outer.right(), area.right()));
        outer.moveBottom(std::min(outer.bottom(), area.bottom()));
        outer.moveLeft(std::max(outer.left(), area.left()));
        outer.moveTop(std::max(outer.top(), area.top()));
        return outer;
    }
};

} // namespace

void BatchDialogs::warnDuplicates(QWidget *window, const QStringList &skipped)
{
    // As at the end of a batch: a long list would push the button off the screen, so the
    // message names the first ones and its details hold them all. "folowing" is the message's
    // own spelling.
    const QString text = tr("The folowing files already exist in the list and will not be added:")
                         + QLatin1Char('\n')
                         + FileBatch::namesToShow(skipped).join(QLatin1Char('\n'));
    BatchMessageBox box(QMessageBox::Warning, tr("Duplicate Files"), text, QMessageBox::Ok, window);
    if (skipped.size() > FileBatch::maxListedNames)
        box.setDetailedText(skipped.join(QLatin1Char('\n')));
    box.exec();
}

void BatchDialogs::warnLeftOut(QWidget *window, const QStringList &leftOut)
{
    const QString text = tr("These were not added from the dropped folders:") + QLatin1Char('\n')
                         + FileBatch::namesToShow(leftOut).join(QLatin1Char('\n'));
    BatchMessageBox box(QMessageBox::Warning, tr("Not Added"), text, QMessageBox::Ok, window);
    if (leftOut.size() > FileBatch::maxListedNames)
        box.setDetailedText(leftOut.join(QLatin1Char('\n')));
    box.exec();
}

bool BatchDialogs::askOverwrite(QWidget *window, const QString &outputFile, bool *forAll)
{
    BatchMessageBox box(
        QMessageBox::Question, tr("File Exists"),
        tr("File: %1 exists in the output directory!\nWould you like to overwrite it?")
            .arg(outputFile),
        QMessageBox::NoButton, window);
    QPushButton *overwriteButton = box.addButton(tr("Overwrite"), QMessageBox::ActionRole);
    box.addButton(tr("Ignore"), QMessageBox::ActionRole);
    box.setDefaultButton(overwriteButton);
    // Off each time: one answer for all is a choice made knowing this batch's files.
    box.setCheckBox(new QCheckBox(tr("&Do the same for the other files that exist")));
    box.exec();
    *forAll = box.checkBox()->isChecked();
    return box.clickedButton() == overwriteButton;
}

bool BatchDialogs::askStopAndQuit(QWidget *window, QPointer<QMessageBox> *open)
{
    BatchMessageBox box(QMessageBox::Warning, window->windowTitle(),
                        tr("A conversion is running. Stop it and quit?"), QMessageBox::NoButton,
                        window);
    QPushButton *stopButton = box.addButton(tr("Stop and Quit"), QMessageBox::ActionRole);
    QPushButton *continueButton = box.addButton(tr("Continue"), QMessageBox::ActionRole);
    box.setDefaultButton(continueButton);
    *open = &box;
    box.exec();
    return box.clickedButton() == stopButton;
}

bool BatchDialogs::askStop(QWidget *window, QPointer<QMessageBox> *open)
{
    BatchMessageBox box(QMessageBox::Question, tr("Stop Converting"),
                        tr("Stop the conversion? The files converted so far are kept."),
                        QMessageBox::NoButton, window);
    QPushButton *stopButton = box.addButton(tr("Stop"), QMessageBox::AcceptRole);
    QPushButton *continueButton = box.addButton(tr("Continue"), QMessageBox::RejectRole);
    box.setDefaultButton(stopButton);
    box.setEscapeButton(continueButton);
    *open = &box;
    box.exec();
    return box.clickedButton() == stopButton;
}

int BatchDialogs::countdownFocusableAfterMs = 1000;
int BatchDialogs::countdownTickMs = 1000;

bool BatchDialogs::powerOffCountdown(QWidget *window, int seconds, const QString &informative,
                                     const QStringList &details)
{
    // A power-off closes every other program too: whoever is still there gets time to stop it.
    const auto text = [](int left) {
        return left == 1 ? tr("The computer will power off in 1 second.")
                         : tr("The computer will power off in %1 seconds.").arg(left);
    };
    // Its title says what it counts, also in a task bar or a screen reader's window list.
    const auto title = [](int left) { return tr("Power off in %1 s").arg(left); };
    int left = seconds;
    BatchMessageBox box(QMessageBox::Warning, title(left), text(left), QMessageBox::NoButton,
                        window);
    // Someone typing in another program must not power off by a stray key: the box takes no
    // focus, Return, Space and Escape all mean Cancel, and Power Off Now is Alt+P or a click.
    QPushButton *nowButton = box.addButton(tr("&Power Off Now"), QMessageBox::AcceptRole);
    QPushButton *cancelButton = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    nowButton->setFocusPolicy(Qt::NoFocus);
    nowButton->setAutoDefault(false);
    box.setDefaultButton(cancelButton);
    box.setEscapeButton(cancelButton);
    // X11 activates every modal window as it maps; a window that takes no focus is left alone.
    // Once it is up, the user may come over to it.
    box.setAttribute(Qt::WA_ShowWithoutActivating);
    box.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    QTimer::singleShot(countdownFocusableAfterMs, &box, [&box] {
        if (QWindow *handle = box.windowHandle())
            handle->setFlags(handle->flags() & ~Qt::WindowDoesNotAcceptFocus);
    });
    // Whoever comes back to a computer that is off has seen how the batch went, or can now.
    box.setInformativeText(informative);
    if (!details.isEmpty())
        box.setDetailedText(details.join(QLatin1Char('\n')));
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &box, [&] {
        if (--left > 0) {
            box.setText(text(left));
            box.setWindowTitle(title(left));
        } else
            nowButton->click();
    });
    tick.start(countdownTickMs);
    box.exec();
    tick.stop();
    return box.clickedButton() == nowButton;
}

BatchDialogs::Completion BatchDialogs::askNewConversion(QWidget *window,
                                                        const CompletionMessage &message)
{
    // Failures show as such, not under the icon of a success.
    BatchMessageBox box(message.anyFailed ? QMessageBox::Warning : QMessageBox::Information,
                        tr("Conversion Completed!"), message.text, QMessageBox::NoButton, window);
    box.setInformativeText(message.informative);
    QPushButton *openButton = box.addButton(tr("Open Output Folder"), QMessageBox::ActionRole);
    QPushButton *newConversionButton = box.addButton(tr("New Conversion"), QMessageBox::ActionRole);
    QPushButton *exitButton = box.addButton(tr("Exit"), QMessageBox::ActionRole);
    // The close button and Escape close it with no answer: the list stays, failed rows can be
    // read and tried again.
    box.closesWithoutAnswer = true;
    box.setDefaultButton(newConversionButton);
    // The folder opens beside the message, which stays for the answer.
    QObject::disconnect(openButton, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::connect(openButton, &QPushButton::clicked, &box, [folder = message.outputFolder] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    if (!message.details.isEmpty())
        box.setDetailedText(message.details.join(QLatin1Char('\n')));
    box.exec();
    if (box.clickedButton() == newConversionButton)
        return Completion::NewConversion;
    if (box.clickedButton() == exitButton)
        return Completion::Exit;
    return Completion::KeepList;
}
