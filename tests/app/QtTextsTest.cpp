// Qt's own texts in the window are Russian, as the rest of its interface: the
// context menu of the host field and the log's save dialog, opened as the user
// opens them.
#include "Support.h"

#include "log/LogView.h"

#include "tests/common/QStringPrinter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// A text the user reads in Russian: Cyrillic letters and no Latin ones (a shortcut
// such as "Ctrl+C" after a tab aside).
bool russian(QString text)
{
    // Only the part before the tab is judged and the mnemonic marks go: "&Копировать\tCtrl+C"
    // becomes "Копировать", so the shortcut's Latin letters don't fail it.
    text = text.section('\t', 0, 0).remove('&');
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]")), cyrillic(QStringLiteral("\\p{Cyrillic}"));
    // An empty text, or one of digits and dots alone, fails too, since it holds no Cyrillic
    // letter; a missing tooltip or label is therefore caught.
    return !latin.match(text).hasMatch() && cyrillic.match(text).hasMatch();
}

TEST_F(WindowTest, HostFieldContextMenuIsInRussian)
{
    form->Edit1->setFocus();
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, form->Edit1->mapToGlobal(at));
    QApplication::sendEvent(form->Edit1, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    // The texts are copied out before this, so nothing below reads a closed menu, and a failed
    // check leaves no popup open.
    menu->close();
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& text : texts)
        EXPECT_TRUE(russian(text)) << text.toStdString() << " among " << texts.join('|').toStdString();
    // The exact entry is pinned as well, because russian() ignores whatever follows the tab.
    EXPECT_TRUE(texts.contains("&Копировать\tCtrl+C")) << texts.join('|').toStdString();
}

TEST_F(WindowTest, LogSaveDialogIsInRussian)
{
    // A native dialog would have no child widgets to find by name, and its texts would come from
    // the platform instead of Qt.
    form->Memo2->setFileDialogOptions(QFileDialog::DontUseNativeDialog);
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, form->Memo2->viewport()->mapToGlobal(at));
    QApplication::sendEvent(form->Memo2->viewport(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* save = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Сохранить как…")
            save = action;
    ASSERT_NE(save, nullptr);
    // The popup closes before the dialog opens, so that it doesn't hold the input; `save` must
    // outlive this call.
    menu->close();
    save->trigger();
    QFileDialog* dialog = nullptr;
    // The lambda leaves its last find in `dialog`, which the checks below use.
    ASSERT_TRUE(waitFor([&] {
        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr && dialog->isVisible();
    }));
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto* label = dialog->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(russian(label->text())) << name << ": " << label->text().toStdString();
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton* button : buttons->buttons())
        EXPECT_TRUE(russian(button->text())) << button->text().toStdString();
    // These buttons are judged by their tooltips, and a name not found stops the test instead of
    // being skipped.
    for (const char* name :
         {"backButton", "forwardButton", "toParentButton", "newFolderButton", "listModeButton", "detailModeButton"}) {
        auto* button = dialog->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(russian(button->toolTip())) << name << ": " << button->toolTip().toStdString();
    }
    dialog->reject();
    // Runs deletions still queued by deleteLater() now, while the window exists; `dialog` may be
    // dangling afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
