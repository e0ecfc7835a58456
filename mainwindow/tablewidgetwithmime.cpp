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
