// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/tablewidgetwithmime.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPainter>

namespace {

// A source deletes its data after a drop accepted as a move; since the table keeps nothing, a
// proposed move is answered as a copy, or refused where the source does not allow a copy.
void acceptWithoutMove(QDropEvent *event)
{
    if (event->proposedAction() != Qt::MoveAction) {
        event->acceptProposedAction();
    } else if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace

TableWidgetWithMime::TableWidgetWithMime(QWidget *parent) : QTableWidget(parent)
{
    setAcceptDrops(true);
}

TableWidgetWithMime::~TableWidgetWithMime() = default;

void TableWidgetWithMime::dragEnterEvent(QDragEnterEvent *event)
{
    acceptWithoutMove(event);
}

void TableWidgetWithMime::dragMoveEvent(QDragMoveEvent *event)
{
    acceptWithoutMove(event);
}

void TableWidgetWithMime::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void TableWidgetWithMime::dropEvent(QDropEvent *event)
{
    acceptWithoutMove(event);
}

void TableWidgetWithMime::paintEvent(QPaintEvent *event)
{
    QTableWidget::paintEvent(event);
    if (!hasFocus() || rowCount() > 0)
        return;
    // The style's focus frame is faint or missing on a viewport; the highlight colour reads.
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
}

void TableWidgetWithMime::focusInEvent(QFocusEvent *event)
{
    QTableWidget::focusInEvent(event);
    viewport()->update();
}

void TableWidgetWithMime::focusOutEvent(QFocusEvent *event)
{
    QTableWidget::focusOutEvent(event);
    viewport()->update();
}
