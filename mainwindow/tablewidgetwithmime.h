// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTableWidget>

// The file table: shows drags as welcome but takes nothing from a drop. Files enter the list
// only through the add button.
class TableWidgetWithMime : public QTableWidget
{
    Q_OBJECT

public:
    explicit TableWidgetWithMime(QWidget *parent = nullptr);
    ~TableWidgetWithMime() override;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // An empty list has no cell to show the focus: the list shows it around itself.
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
