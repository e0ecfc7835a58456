// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/rowmarks.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>

namespace {

class RowMarks
{
    // The window's own texts: one translation context with the window's.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    static QString words(RowState state)
    {
        switch (state) {
        case RowState::Converted:
            return tr("converted");
        case RowState::Failed:
            return tr("failed");
        case RowState::Converting:
            return tr("converting");
        case RowState::Finished:
            return tr("finished, waiting for the files above");
        case RowState::Waiting:
            break;
        }
        return {};
    }
};

// A mark drawn in the colour of the row's text, so that it reads as well as the text does.
QIcon markIcon(RowState state, const QColor &colour)
{
    QIcon icon;
    for (const int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(side / 16.0, side / 16.0);
        painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        switch (state) {
        case RowState::Converting:
            painter.setBrush(colour);
            painter.drawPolygon(QPolygonF{{5, 3}, {13, 8}, {5, 13}});
            break;
        case RowState::Finished:
            // An ellipsis: done, and waiting its turn.
            painter.setBrush(colour);
            for (const double x : {3.5, 8.0, 12.5})
                painter.drawEllipse(QPointF(x, 8), 0.6, 0.6);
            break;
        case RowState::Converted:
            painter.drawPolyline(QPolygonF{{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}});
            break;
        case RowState::Failed:
            painter.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            painter.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
            break;
        case RowState::Waiting:
            break;
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

void showRowState(QTableWidget *table, int row, RowState state)
{
    // The finished rows keep their colours, with text and marks that read on them at 4.5:1 or
    // better in any theme: white on dark green (5.1:1), black on red (5.3:1). A row at work keeps
    // the theme's colours.
    QVariant background;
    QVariant foreground;
    QColor ink = table->palette().color(QPalette::Text);
    if (state == RowState::Converted) {
        background = QColor(Qt::darkGreen);
        ink = Qt::white;
        foreground = ink;
    } else if (state == RowState::Failed) {
        background = QColor(Qt::red);
        ink = Qt::black;
        foreground = ink;
    }
    for (int column = 0; column < 3; ++column) {
        if (QTableWidgetItem *item = table->item(row, column)) {
            item->setData(Qt::BackgroundRole, background);
            item->setData(Qt::ForegroundRole, foreground);
        }
    }
    // Not by colour alone: a mark, and words for screen readers.
    if (QTableWidgetItem *item = table->item(row, 0)) {
        item->setIcon(state == RowState::Waiting ? QIcon() : markIcon(state, ink));
        const QString reason = item->data(rowReasonRole).toString();
        QString words = state == RowState::Waiting ? QString() : RowMarks::words(state);
        if (state == RowState::Failed && !reason.isEmpty())
            words += QStringLiteral(": ") + reason;
        item->setData(Qt::AccessibleDescriptionRole,
                      words.isEmpty() ? QVariant() : QVariant(words));
    }
}
