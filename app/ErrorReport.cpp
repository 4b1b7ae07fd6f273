#include "ErrorReport.h"

#include "Windows1251.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <string>

namespace errorreport {

QString text(std::string_view what)
{
    QString shown = cp1251::decode(what);
    // Compared as bytes: the code page's letters all lie above ".", as in Unicode.
    if (!what.empty() && static_cast<unsigned char>(what.back()) > static_cast<unsigned char>('.'))
        shown += QLatin1Char('.');
    return shown;
}

QString title(const QString& programFile)
{
    const QString name = QFileInfo(programFile).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString title()
{
    return title(QCoreApplication::applicationFilePath());
}

void show(QWidget* parent, std::exception_ptr error)
{
    std::string what;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "Unknown error";
    }

    auto* box = new QMessageBox(QMessageBox::Critical, title(), QString(), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("ErrorReport"));
    // Error texts quote what the server sent (a node's text): never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text(what));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace errorreport
