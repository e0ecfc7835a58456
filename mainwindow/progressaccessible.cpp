// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/progressaccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QProgressBar>
#include <QSlider>

#include <type_traits>

namespace {

// A bar or a slider whose value screen readers read in the words of its tool tip, where it has
// one; a slider can also be moved through it.
template <class Widget>
class ValueInWords
    : public QAccessibleWidget
    , public QAccessibleValueInterface
{
public:
    ValueInWords(Widget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // Hidden (the bar between batches), it has no value to tell.
    QString text(QAccessible::Text kind) const override
    {
        // The value is empty while hidden, otherwise the tool tip's words, or the bare number when
        // there is no tool tip: a slider at 42 with no tool tip reads "42".
        if (kind == QAccessible::Value)
            return shown()->isHidden()          ? QString()
                   : shown()->toolTip().isEmpty() ? QString::number(shown()->value())
                                                  : shown()->toolTip();
        return QAccessibleWidget::text(kind);
    }
    void *interface_cast(QAccessible::InterfaceType kind) override
    {
        // A hidden widget offers no value interface, so screen readers get no value for it.
        if (kind == QAccessible::ValueInterface && !shown()->isHidden())
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(kind);
    }
    QVariant currentValue() const override { return shown()->value(); }
    void setCurrentValue(const QVariant &value) override
    {
        // Only sliders take a new value; on a progress bar this does nothing.
        if constexpr (std::is_base_of_v<QAbstractSlider, Widget>)
            shown()->setValue(value.toInt());
    }
    QVariant maximumValue() const override { return shown()->maximum(); }
    QVariant minimumValue() const override { return shown()->minimum(); }
    QVariant minimumStepSize() const override
    {
        // A progress bar has no step, so it reports 0.
        if constexpr (std::is_base_of_v<QAbstractSlider, Widget>)
            return shown()->singleStep();
        return 0;
    }

private:
    // The cast holds because the factory builds each wrapper only for an object already checked
    // with qobject_cast to be a Widget.
    Widget *shown() const { return static_cast<Widget *>(widget()); }
};

QAccessibleInterface *progressAccessible(const QString &, QObject *object)
{
    if (!object)
        return nullptr;
    // Both the object name and the type must match, so other bars and sliders keep Qt's usual
    // accessibility.
    if (object->objectName() == QLatin1String("prgrsConversion")
        && qobject_cast<QProgressBar *>(object))
        return new ValueInWords<QProgressBar>(static_cast<QProgressBar *>(object),
                                              QAccessible::ProgressBar);
    if (object->objectName() == QLatin1String("sliderQuality") && qobject_cast<QSlider *>(object))
        return new ValueInWords<QSlider>(static_cast<QSlider *>(object), QAccessible::Slider);
    // Returning null lets Qt try its other factories.
    return nullptr;
}

} // namespace

void installProgressAccessible()
{
    // The static local's initializer runs once, so repeated calls install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(progressAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
