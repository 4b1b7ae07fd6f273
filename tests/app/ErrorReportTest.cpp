#include "Support.h"

#include "app/ErrorReport.h"
#include "protocol/Exception.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

TEST(ErrorReportText, AddsAFullStopOnlyAfterACharacterAboveIt)
{
    struct Case {
        const char* name;
        std::string what;
        QString expected;
    } const cases[] = {
        {"empty stays empty", "", ""},
        {"after a letter", "abc", "abc."},
        {"after a Cyrillic letter", w1251s(QStringLiteral("ошибка")), QStringLiteral("ошибка.")},
        {"after a digit", "code 5", "code 5."},
        {"after a slash, the first code above", "a/", "a/."},
        {"not after a full stop", "done.", "done."},
        {"not after a hyphen, the last code below", "a-", "a-"},
        {"not after a closing parenthesis", "bounds (1)", "bounds (1)"},
        {"not after a quotation mark", "item \"x\"", "item \"x\""},
        {"not after a blank", "a ", "a "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorreport::text(c.what), c.expected);
    }
}

TEST(ErrorReportTitle, IsTheProgramNameWithAllButItsFirstLetterInLowerCase)
{
    struct Case {
        QString programFile;
        QString expected;
    } const cases[] = {
        {"/usr/bin/address-client", "address-client"},
        {"/opt/bin/PROJECT1.EXE", "Project1"},
        {"/opt/bin/Client.Tool.bin", "Client.tool"},
        {"mYProg", "myprog"},
        {"/x/Программа", "Программа"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programFile.toStdString());
        EXPECT_EQ(errorreport::title(c.programFile), c.expected);
    }
    EXPECT_EQ(errorreport::title(), "app_tests");
}

TEST(ErrorReportBox, ShowsTheErrorWithAStopIconAndAnOkButtonAsPlainText)
{
    QWidget parent;
    parent.show();
    errorreport::guard(&parent, [] { throw protocol::Exception("<b>x</b> " + w1251s(QStringLiteral("не найден"))); });
    QMessageBox* box = shownReport();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("<b>x</b> не найден."));
    EXPECT_EQ(box->windowTitle(), "app_tests");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // Shown without a nested event loop: the guard has returned with the box still up.
    EXPECT_TRUE(box->isVisible());
    closeReports();
}

TEST(ErrorReportBox, ShowsAnyErrorThatEscapesAnEventHandler)
{
    // An object whose event handler throws, outside every guard: the application's
    // last line of defence reports it and the event loop goes on.
    struct Throwing : QObject {
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User)
                throw std::runtime_error("escaped");
            return QObject::event(e);
        }
    } throwing;
    QCoreApplication::postEvent(&throwing, new QEvent(QEvent::User));
    ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
    EXPECT_EQ(shownReport()->text(), "escaped.");
    closeReports();
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    EXPECT_TRUE(waitFor([&] { return later; }));
}

} // namespace
