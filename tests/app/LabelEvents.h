#pragma once
// What accessibility tools are told of one label: every event of one kind that names
// it, recorded as the text the label then gives for it. Offscreen has no screen
// reader; the handler stands in for one.
#include "support/AccessibilityOn.h"

#include <QAccessible>
#include <QLabel>
#include <QStringList>

#include <functional>
#include <utility>

class LabelEvents {
public:
    using Read = std::function<QString(QLabel*)>;

    LabelEvents(QLabel* label, QAccessible::Event kind, Read read)
    {
        label_ = label;
        kind_ = kind;
        read_ = std::move(read);
        seen_ = &texts_;
        QAccessible::installUpdateHandler(&LabelEvents::handle);
    }
    ~LabelEvents()
    {
        QAccessible::installUpdateHandler(nullptr);
        seen_ = nullptr;
        label_ = nullptr;
        read_ = nullptr;
    }
    LabelEvents(const LabelEvents&) = delete;
    LabelEvents& operator=(const LabelEvents&) = delete;

    const QStringList& texts() const { return texts_; }

private:
    static void handle(QAccessibleEvent* event)
    {
        if (seen_ && event->type() == kind_ && event->object() == label_)
            *seen_ << read_(label_);
    }
    static inline QLabel* label_ = nullptr;
    static inline QAccessible::Event kind_ = QAccessible::NameChanged;
    static inline Read read_;
    static inline QStringList* seen_ = nullptr;
    support::AccessibilityOn screenReader_;
    QStringList texts_;
};
