// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/progressaccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QProgressBar>
#include <QSlider>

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

// The slider as Qt's own interface shows it, with what its value gives as the value's words.
class QualityAccessible
    : public QAccessibleWidget
    , public QAccessibleValueInterface
{
public:
    explicit QualityAccessible(QSlider *slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return slider()->toolTip().isEmpty() ? QString::number(slider()->value())
                                                 : slider()->toolTip();
        return QAccessibleWidget::text(kind);
    }
    void *interface_cast(QAccessible::InterfaceType kind) override
    {
        if (kind == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(kind);
    }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant &value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QSlider *slider() const { return static_cast<QSlider *>(widget()); }
};

QAccessibleInterface *progressAccessible(const QString &, QObject *object)
{
    if (!object)
        return nullptr;
    if (object->objectName() == QLatin1String("prgrsConversion")
        && qobject_cast<QProgressBar *>(object))
        return new ProgressAccessible(static_cast<QProgressBar *>(object));
    if (object->objectName() == QLatin1String("sliderQuality") && qobject_cast<QSlider *>(object))
        return new QualityAccessible(static_cast<QSlider *>(object));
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
