// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/formfitting.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// The size a control's text needs, with the room its style puts around the text; what the
// control then grows to where it does not fit is its size hint.
QSize textNeeds(const QWidget *control)
{
    const QFontMetrics metrics = control->fontMetrics();
    QString text;
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        text = button->text();
    else if (const auto *label = qobject_cast<const QLabel *>(control))
        text = label->text();
    text.remove(QLatin1Char('&'));
    if (const auto *label = qobject_cast<const QLabel *>(control); label && label->wordWrap()) {
        int widest = 0;
        for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = qMax(widest, metrics.horizontalAdvance(word));
        const int width = qMax(widest + 2 * label->margin(), control->maximumWidth());
        return {widest + 2 * label->margin(), label->heightForWidth(width)};
    }
    if (qobject_cast<const QPushButton *>(control)) {
        // Not the style's least button width (80 px in Fusion): "Help" fits in 75.
        const QStyle *style = control->style();
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control)
                           + style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
        return {metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 4};
    }
    return {control->sizeHint().width(), metrics.height()};
}

// The room a window has on its screen, less the frame and title the window manager adds.
QSize roomOnScreen(const QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return screen->availableGeometry().size() - QSize(8, title + 8);
}

} // namespace

void growToText(const QList<QWidget *> &controls)
{
    for (QWidget *control : controls) {
        const QSize need = textNeeds(control);
        const QSize hint = control->sizeHint();
        if (need.width() > control->maximumWidth()) {
            const int width = qMax(need.width(), hint.width());
            control->setMinimumWidth(width);
            control->setMaximumWidth(width);
        }
        if (need.height() > control->maximumHeight()) {
            const auto *label = qobject_cast<const QLabel *>(control);
            const int height =
                label && label->wordWrap() ? need.height() : qMax(need.height(), hint.height());
            if (control->minimumHeight() > 0)
                control->setMinimumHeight(height);
            control->setMaximumHeight(height);
        }
    }
}

void fitToScreen(QWidget *window, QLabel *banner)
{
    const QSize designed = window->size();
    banner->setMinimumWidth(0);
    banner->setMaximumWidth(QWIDGETSIZE_MAX);
    banner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    banner->setAlignment(Qt::AlignCenter);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize least = window->minimumSizeHint();
    QSize wanted = designed.expandedTo(least);
    if (window->screen()) {
        const QSize available = roomOnScreen(window);
        // A screen lower than the form's least height has no room for the banner; the layout then
        // holds the window to its least height without it.
        if (least.height() > available.height()) {
            banner->hide();
            // The layouts' cached least sizes still count it until its holders are told.
            for (QWidget *holder = banner->parentWidget(); holder && holder != window;
                 holder = holder->parentWidget())
                holder->updateGeometry();
            wanted = wanted.boundedTo(available);
        } else {
            wanted = wanted.boundedTo(available).expandedTo(least);
        }
    }
    window->resize(wanted);
}

namespace {

class BannerForRows : public QObject
{
public:
    BannerForRows(QLabel *banner, QAbstractItemView *list, int rows)
        : QObject(list), banner(banner), list(list), rows(rows),
          formHeight(list->window()->height())
    {
        list->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == list && event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    void fit()
    {
        const auto *table = qobject_cast<const QTableView *>(list);
        const int rowHeight = table ? table->verticalHeader()->defaultSectionSize()
                                    : list->fontMetrics().height() + 6;
        // The list's height with the banner there.
        const int withBanner = list->viewport()->height()
                               - (banner->isVisible() ? 0 : banner->sizeHint().height());
        banner->setVisible(list->window()->height() >= formHeight || withBanner >= rows * rowHeight);
    }

    QLabel *banner;
    QAbstractItemView *list;
    int rows;
    // The form's own height, at which the banner always shows, as designed.
    int formHeight;
};

} // namespace

void hideBannerForRows(QLabel *banner, QAbstractItemView *list, int rows)
{
    new BannerForRows(banner, list, rows);
}

void keepWithinScreen(QDialog *dialog)
{
    const QSize room = roomOnScreen(dialog->parentWidget() ? dialog->parentWidget()->window()
                                                           : dialog);
    dialog->setMaximumSize(room);
    dialog->resize(dialog->sizeHint().boundedTo(room));
}
