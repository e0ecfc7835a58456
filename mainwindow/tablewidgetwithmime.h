// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTableWidget>

// The file table: takes files and folders dropped from a file manager and hands their paths to
// the window, which adds them as Add does. A drag without a local file is refused, and a move is
// taken as a copy, so that the source never deletes what was dragged.
class TableWidgetWithMime : public QTableWidget
{
    Q_OBJECT

public:
    explicit TableWidgetWithMime(QWidget *parent = nullptr);
    ~TableWidgetWithMime() override;

    // Shown in the empty list: what to do to fill it.
    void setEmptyText(const QString &text);
    QString emptyText() const { return empty; }

signals:
    // The local paths of a drop, in the drag's order.
    void pathsDropped(const QStringList &paths);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // An empty list has no cell to show the focus: the list shows it around itself, and says
    // what fills it. The focused row is framed, since its colour may hide the style's own mark.
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    QString empty;
};
