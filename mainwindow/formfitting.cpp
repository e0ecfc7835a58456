// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/formfitting.h"

#include <QAbstractButton>
#include <QLabel>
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
    if (const QScreen *room = window->screen()) {
        // Room for the frame and title the window manager adds.
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        wanted = wanted.boundedTo(room->availableGeometry().size() - QSize(8, title + 8))
                     .expandedTo(least);
    }
    window->resize(wanted);
}
