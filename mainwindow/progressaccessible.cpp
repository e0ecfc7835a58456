// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/progressaccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QProgressBar>

namespace {

class ProgressAccessible
    : public QAccessibleWidget
    , public QAccessibleValueInterface
{
public:
    explicit ProgressAccessible(QProgressBar *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return bar()->toolTip().isEmpty() ? QString::number(bar()->value()) : bar()->toolTip();
        return QAccessibleWidget::text(kind);
    }
    void *interface_cast(QAccessible::InterfaceType kind) override
    {
        if (kind == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(kind);
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    QProgressBar *bar() const { return static_cast<QProgressBar *>(widget()); }
};

QAccessibleInterface *progressAccessible(const QString &, QObject *object)
{
    if (object && object->objectName() == QLatin1String("prgrsConversion")
        && qobject_cast<QProgressBar *>(object))
        return new ProgressAccessible(static_cast<QProgressBar *>(object));
    return nullptr;
}

} // namespace

void installProgressAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(progressAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
