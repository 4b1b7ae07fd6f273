#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>

namespace accessibility {
namespace {

// The role a widget is presented with, where it is not Qt's: a QAccessible::Role
// kept in a dynamic property, so that the factory needs no list of its own.
constexpr char roleProperty[] = "accessibleRole";

class StatusAccessible : public QAccessibleWidget {
public:
    explicit StatusAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override
    {
        // By its text, whatever accessible name it holds: a label that announces its
        // changes itself holds one only to keep QLabel from announcing them too.
        if (t == QAccessible::Name)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    // Asked for every class of every object that a screen reader reaches, most
    // derived first; anything unmarked is left to the next factory.
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    switch (QAccessible::Role(role.toInt())) {
    case QAccessible::Window: return new QAccessibleWidget(widget, QAccessible::Window);
    case QAccessible::StatusBar:
        if (auto* label = qobject_cast<QLabel*>(widget))
            return new StatusAccessible(label);
        return nullptr;
    default: return nullptr;
    }
}

void presentAs(QWidget* widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(roleProperty, int(role));
    // Qt makes a widget's interface for the first event it sends about it as soon
    // as any screen reader listens, and keeps it: one made while the window was
    // being built has Qt's role, and goes, so that the next query makes ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// One field that takes its name or description from a caption; a child of the
// caption, so it lives as long as the caption does.
class CaptionLink : public QObject {
    Q_OBJECT
public:
    CaptionLink(QLabel* caption, QWidget* field, Takes takes) : QObject(caption), field_(field), takes_(takes) {}

    void follow(const QString& text) const
    {
        if (!field_)
            return;
        if (takes_ == Takes::Name)
            field_->setAccessibleName(text);
        else
            field_->setAccessibleDescription(text);
    }

private:
    QPointer<QWidget> field_;
    Takes takes_;
};

} // namespace

void presentAsWindow(QWidget* window)
{
    presentAs(window, QAccessible::Window);
}

void presentAsStatus(QLabel* label)
{
    presentAs(label, QAccessible::StatusBar);
}

void labelField(QLabel* caption, QWidget* field, Takes takes)
{
    caption->setBuddy(field);
    if (takes == Takes::BuddyName)
        return;
    (new CaptionLink(caption, field, takes))->follow(caption->text());
}

void captionChanged(QLabel* caption, const QString& text)
{
    for (const CaptionLink* link : caption->findChildren<CaptionLink*>(Qt::FindDirectChildrenOnly))
        link->follow(text);
}

} // namespace accessibility

#include "Accessibility.moc"
