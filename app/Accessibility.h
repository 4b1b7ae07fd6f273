#pragma once
// What screen readers are told about the window beyond what Qt's own accessible
// interfaces say. Measured on Qt 6.4: a plain top-level QWidget is presented as a
// client area ("filler" on AT-SPI), not a window; a QLabel is static text whatever
// it shows; a label names the field whose buddy it is only where the field's
// interface is built on QAccessibleWidget (line edits, text edits, the log), not a
// tree view, which takes its name from accessibleName() alone and reports no
// labelled-by relation; a combo box is named by its current item, and by its
// buddy only while it has none.
class QLabel;
class QString;
class QWidget;

namespace accessibility {

// Presents the top-level widget as a window (role Window, "frame" on AT-SPI),
// named by its title as before.
void presentAsWindow(QWidget* window);

// Presents the label as a status line, as Qt presents a QStatusBar: role
// StatusBar, named by its text, whatever accessible name it holds. Each new text
// reaches screen readers as a NameChanged event, which QLabel::setText sends itself
// while the label has no accessible name of its own; a label given one sends its
// own events. Its description stays Qt's (the accessible description, else the
// tool tip).
void presentAsStatus(QLabel* label);

// What a field takes from the caption beside it, besides the relations.
enum class Takes {
    // The name, for fields whose interface Qt builds on QAccessibleWidget: Qt
    // takes it from the buddy link itself.
    BuddyName,
    // The name, set as the field's accessible name, for fields that Qt does not
    // name by a buddy (a tree view).
    Name,
    // The description, set as the field's accessible description, for fields
    // whose name is their content (a combo box: its current item).
    Description,
};

// Makes the field the caption's buddy, the link through which Qt reports the
// caption's "label for" relation and, where the field's interface reports
// relations, the field's "labelled by" one; then gives the field what `takes`
// says. The caption's text is left as it is: a plain-text caption with no
// ampersand gets no keyboard shortcut.
void labelField(QLabel* caption, QWidget* field, Takes takes);

// Brings the names and descriptions taken from the caption in step with its
// current text, `asItCame`: the caption shows "&" doubled, which the field's name
// and description do not. QLabel tells nobody when its text changes: call this
// after each change.
void captionChanged(QLabel* caption, const QString& asItCame);

} // namespace accessibility
