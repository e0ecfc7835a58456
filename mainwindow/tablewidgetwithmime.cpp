// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/tablewidgetwithmime.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace {

QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    }
    return paths;
}

// Only local files are taken, and always as a copy: a source deletes its data after a drop
// accepted as a move, so a move is answered as a copy, or refused where the source allows none.
bool acceptAsCopy(QDropEvent *event)
{
    if (localPaths(event->mimeData()).isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

TableWidgetWithMime::TableWidgetWithMime(QWidget *parent) : QTableWidget(parent)
{
    setAcceptDrops(true);
}

TableWidgetWithMime::~TableWidgetWithMime() = default;

void TableWidgetWithMime::dragEnterEvent(QDragEnterEvent *event)
{
    acceptAsCopy(event);
}

void TableWidgetWithMime::dragMoveEvent(QDragMoveEvent *event)
{
    acceptAsCopy(event);
}

void TableWidgetWithMime::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void TableWidgetWithMime::dropEvent(QDropEvent *event)
{
    if (acceptAsCopy(event))
        emit pathsDropped(localPaths(event->mimeData()));
}

void TableWidgetWithMime::setEmptyText(const QString &text)
{
    empty = text;
    viewport()->update();
}

void TableWidgetWithMime::paintEvent(QPaintEvent *event)
{
    QTableWidget::paintEvent(event);
    QPainter painter(viewport());
    if (rowCount() == 0 && !empty.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12),
                         Qt::AlignCenter | Qt::TextWordWrap, empty);
    }
    if (!hasFocus())
        return;
    // The style's focus frame is faint or missing on a viewport and on a coloured row; the
    // highlight colour reads, with a line of the base colour inside it on any row colour.
    QRectF frame;
    if (rowCount() == 0) {
        frame = QRectF(viewport()->rect()).adjusted(1, 1, -1, -1);
    } else if (currentRow() >= 0) {
        const QModelIndex first = model()->index(currentRow(), 0);
        const QModelIndex last = model()->index(currentRow(), columnCount() - 1);
        frame = QRectF(visualRect(first).united(visualRect(last))).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(palette().color(QPalette::Base), 1));
        painter.drawRect(frame.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    if (frame.isEmpty())
        return;
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(frame);
}

void TableWidgetWithMime::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableWidget::currentChanged(current, previous);
    // The frame spans the row, beyond the cells the view repaints.
    viewport()->update();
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
