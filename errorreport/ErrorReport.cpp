#include "ErrorReport.h"

#include "codepage/Windows1251.h"
#include "protocol/Windows1251Literal.h"
#include "session/RussianPlural.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include <deque>
#include <new>
#include <string>
#include <utility>

namespace errorreport {

namespace {

using namespace protocol::literals;
// Made at compile time: when memory has run out, nothing is allocated to say so.
constexpr std::string_view outOfMemoryText = "Не хватило памяти"_cp1251;

} // namespace

QString text(std::string_view what)
{
    // A box sizes itself to its whole text: server text quoted in an error is cut to
    // what a box shows. A quotation that is cut keeps its closing mark, so the error
    // keeps its form.
    QString shown;
    if (what.size() > cp1251::boundInBox && what.back() == '"')
        shown = cp1251::decodeBounded(what.substr(0, what.size() - 1), cp1251::boundInBox - 1) + QLatin1Char('"');
    else
        shown = cp1251::decodeBounded(what, cp1251::boundInBox);
    // Compared as bytes: the code page's letters all lie above ".", as in Unicode.
    if (!what.empty() && static_cast<unsigned char>(what.back()) > static_cast<unsigned char>('.'))
        shown += QLatin1Char('.');
    return shown;
}

QString title(const QString& programFile)
{
    QString name = QFileInfo(programFile).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString title()
{
    return title(QCoreApplication::applicationFilePath());
}

QString moreErrors(std::size_t others)
{
    return QString::fromUtf16(u"и ещё %1 ").arg(others) +
           QString::fromUtf16(russianPlural(others, u"ошибка", u"ошибки", u"ошибок"));
}

namespace {

// How many of the waiting errors the box's details list, the latest last.
constexpr std::size_t detailsKept = 100;

// The box on screen and the latest error waiting for it to close.
struct Queue {
    QPointer<QMessageBox> shown;
    bool waiting = false;
    QPointer<QWidget> parent; // of the waiting error
    bool hadParent = false;   // so that a window gone since is told from none at all
    QString text;
    std::size_t count = 0; // waiting errors, the latest included
    // The texts of the latest waiting errors, each cut, for the box's details.
    std::deque<QString> details;
};

QString detailsOf(const std::deque<QString>& texts)
{
    QString joined;
    for (const QString& t : texts) {
        if (!joined.isEmpty())
            joined += QLatin1Char('\n');
        joined += t;
    }
    return joined;
}

Queue& queue()
{
    static Queue q;
    return q;
}

void openBox(QWidget* parent, const QString& text, std::size_t others, const std::deque<QString>& details);

void showWaiting()
{
    Queue& q = queue();
    q.shown = nullptr;
    if (!q.waiting)
        return;
    q.waiting = false;
    if (q.hadParent && !q.parent)
        return;
    const std::deque<QString> details = std::exchange(q.details, {});
    openBox(q.parent, q.text, q.count - 1, details);
}

void openBox(QWidget* parent, const QString& text, std::size_t others, const std::deque<QString>& details)
{
    auto* box = new QMessageBox(QMessageBox::Critical, title(), QString(), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("ErrorReport"));
    // Error texts quote what the server sent (a node's text): never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (others > 0) {
        box->setInformativeText(moreErrors(others));
        // The box stands for several errors: which ones is in its details.
        box->setDetailedText(detailsOf(details));
        box->setDefaultButton(QMessageBox::Ok);
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [] { showWaiting(); });
    queue().shown = box;
    box->open();
}

} // namespace

void show(QWidget* parent, std::exception_ptr error)
{
    // The message may quote megabytes of server text: only what the box shows of it
    // is taken, while the error still holds it.
    QString shown, detail;
    const auto take = [&](std::string_view what) {
        shown = text(what);
        detail = cp1251::decodeBounded(what, cp1251::boundInBox);
    };
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::bad_alloc&) {
        // Its own text is the library's, in English, and says nothing of what to do.
        take(outOfMemoryText);
    } catch (const std::exception& e) {
        take(e.what());
    } catch (...) {
        take("Unknown error");
    }

    Queue& q = queue();
    if (!q.shown) {
        // A box gone without being closed went with its window, and so did what waited for it.
        q.waiting = false;
        openBox(parent, shown, 0, {});
        return;
    }
    if (!q.waiting)
        q.details.clear();
    q.details.push_back(detail);
    if (q.details.size() > detailsKept)
        q.details.pop_front();
    q.count = q.waiting ? q.count + 1 : 1;
    q.waiting = true;
    q.parent = parent;
    q.hadParent = parent != nullptr;
    q.text = shown;
}

} // namespace errorreport
