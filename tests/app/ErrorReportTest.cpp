/*
 * Checks how an error reaches the operator: the wording made from its message, the title made from
 * the program's name, and the box that carries both. The parameterized suites call text() and
 * title() directly, while the box tests let an error in through guard(), show() or the event loop
 * and look the box up with shownReport(). A box outlives the call that opened it, so those tests
 * close theirs with closeReports().
 */
#include "Support.h"

#include "errorreport/ErrorReport.h"
#include "protocol/Exception.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <new>
#include <stdexcept>

namespace {

using testsupport::PrintTo;

struct StopRow {
    const char* name;
    std::string what;
    QString expected;
};

class AddsAFullStopOnlyAfterACharacterAboveIt : public testing::TestWithParam<StopRow> {};

TEST_P(AddsAFullStopOnlyAfterACharacterAboveIt, ErrorReportText)
{
    EXPECT_EQ(errorreport::text(GetParam().what), GetParam().expected);
}

// The rows bracket the full stop's own code, 46: a slash is 47 and gets a stop, a hyphen is 45 and
// does not. Cyrillic letters in Windows-1251 are bytes from 0xC0 up, negative where char is
// signed, so their row fails if codes are compared as signed.
INSTANTIATE_TEST_SUITE_P(ErrorReportText, AddsAFullStopOnlyAfterACharacterAboveIt,
                         testing::Values(StopRow{"empty stays empty", "", ""}, StopRow{"after a letter", "abc", "abc."},
                                         StopRow{"after a Cyrillic letter", w1251s(QStringLiteral("ошибка")),
                                                 QStringLiteral("ошибка.")},
                                         StopRow{"after a digit", "code 5", "code 5."},
                                         StopRow{"after a slash, the first code above", "a/", "a/."},
                                         StopRow{"not after a full stop", "done.", "done."},
                                         StopRow{"not after a hyphen, the last code below", "a-", "a-"},
                                         StopRow{"not after a closing parenthesis", "bounds (1)", "bounds (1)"},
                                         StopRow{"not after a quotation mark", "item \"x\"", "item \"x\""},
                                         StopRow{"not after a blank", "a ", "a "}),
                         testsupport::rowName);

struct TitleRow {
    const char* name;
    QString programFile;
    QString expected;
};

class IsTheProgramNameWithAllButItsFirstLetterInLowerCase : public testing::TestWithParam<TitleRow> {};

TEST_P(IsTheProgramNameWithAllButItsFirstLetterInLowerCase, ErrorReportTitle)
{
    EXPECT_EQ(errorreport::title(GetParam().programFile), GetParam().expected);
}

// "PROJECT1.EXE" loses its folder and suffix, keeps the P and lowers the rest. "mYProg" shows that
// the first letter is kept as it is, not capitalised.
INSTANTIATE_TEST_SUITE_P(ErrorReportTitle, IsTheProgramNameWithAllButItsFirstLetterInLowerCase,
                         testing::Values(TitleRow{"AlreadySo", "/usr/bin/address-client", "address-client"},
                                         TitleRow{"Capitals", "/opt/bin/PROJECT1.EXE", "Project1"},
                                         TitleRow{"OnlyTheLastSuffixGoes", "/opt/bin/Client.Tool.bin", "Client.tool"},
                                         TitleRow{"NoFolder", "mYProg", "myprog"},
                                         TitleRow{"Cyrillic", "/x/Программа", "Программа"}),
                         testsupport::rowName);

TEST(ErrorReportTitle, OfThisProgramIsItsOwnName)
{
    // With no argument the title follows the running program, so renaming the test executable
    // breaks this check and the box's title check below.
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

// The library's own "std::bad_alloc" says nothing to the operator; its kinds are told
// alike.
TEST(ErrorReportBox, TellsMemoryThatRanOutInRussian)
{
    QWidget parent;
    parent.show();
    // std::bad_array_new_length derives from std::bad_alloc, so a handler for the base by
    // reference covers both.
    for (const std::exception_ptr& error :
         {std::make_exception_ptr(std::bad_alloc()), std::make_exception_ptr(std::bad_array_new_length())}) {
        errorreport::show(&parent, error);
        QMessageBox* box = shownReport();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Не хватило памяти."));
        // Closed within the loop, or the second pass could find the first pass's box.
        closeReports();
    }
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
    // Posted, not sent, so the handler throws from the event loop that waitFor() runs and not
    // inside a call made here. The queue takes ownership of the event.
    QCoreApplication::postEvent(&throwing, new QEvent(QEvent::User));
    ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
    EXPECT_EQ(shownReport()->text(), "escaped.");
    closeReports();
    bool later = false;
    // Fires only if events are still being processed after the exception.
    QTimer::singleShot(0, [&] { later = true; });
    EXPECT_TRUE(waitFor([&] { return later; }));
}

} // namespace
