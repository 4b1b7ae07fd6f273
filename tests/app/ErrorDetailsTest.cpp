// The box that stands for several errors keeps every one's text in its details.
#include "Support.h"

#include "errorreport/ErrorReport.h"
#include "protocol/Exception.h"

#include "tests/common/QStringPrinter.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <string>

namespace {

// The box's main text gains a full stop that the thrown text lacks; the details keep the text
// without it.
QString failure(int n)
{
    return QString("failure %1.").arg(n);
}

void raise(QWidget* window, const std::string& what)
{
    errorreport::guard(window, [&] { throw protocol::Exception(what); });
}

// Failure 0 takes the first box and the other 150 wait. The next box shows number 150 and counts
// 149 others, but its details hold only the latest 100, from 51 to 150.
TEST_F(WindowTest, ABoxForSeveralErrorsListsTheLatestHundredInItsDetails)
{
    raise(form.get(), "failure 0");
    for (int n = 1; n <= 150; ++n)
        raise(form.get(), "failure " + std::to_string(n));
    QMessageBox* box = closeShownReport();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), failure(150));
    EXPECT_EQ(box->informativeText(), "и ещё 149 ошибок");
    const QStringList details = box->detailedText().split('\n');
    ASSERT_EQ(details.size(), 100);
    EXPECT_EQ(details.first(), "failure 51");
    EXPECT_EQ(details.last(), "failure 150");
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    // defaultButton() and button() return different pointer types, so one is brought to the common
    // base for the comparison.
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Ok));
}

// "first" has its own box and is not in the details of the second. The long text is cut to 299
// characters and an ellipsis, 300 in all.
TEST_F(WindowTest, ADetailOfMegabytesIsCutAndTheNextBoxStartsAfresh)
{
    raise(form.get(), "first");
    raise(form.get(), std::string(1 << 20, 'y'));
    raise(form.get(), "third");
    QMessageBox* box = closeShownReport();
    ASSERT_NE(box, nullptr);
    const QStringList details = box->detailedText().split('\n');
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details[0], QString(299, 'y') + "…");
    EXPECT_EQ(details[1], "third");
    EXPECT_EQ(closeShownReport(), nullptr);

    // A box for one error has no details; the next one for several lists only its own.
    raise(form.get(), "fourth");
    EXPECT_EQ(shownReport()->detailedText(), QString());
    raise(form.get(), "fifth");
    raise(form.get(), "sixth");
    box = closeShownReport();
    ASSERT_NE(box, nullptr);
    // "fourth" was shown in the box before, so it is not repeated here.
    EXPECT_EQ(box->detailedText(), "fifth\nsixth");
}

} // namespace
