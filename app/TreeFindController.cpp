#include "TreeFindController.h"

#include "AddressTreeModel.h"
#include "AddressTreeView.h"
#include "codepage/Windows1251.h"
#include "errorreport/ErrorReport.h"
#include "findfield/FindField.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

TreeFindController::TreeFindController(QWidget* window, AddressTreeView* view, AddressTreeModel* model,
                                       FindField* logFind)
    : QObject(window), window_(window), view_(view), model_(model)
{
    field_ = new FindField(view, QStringLiteral("Найти в дереве"), [view](int height) { view->reserveBottom(height); });
    const auto step = [this](Step s) { return [this, s] { errorreport::guard(window_, [this, s] { find(s); }); }; };
    connect(field_, &FindField::textEdited, this, step(Step::atOrAfter));
    connect(field_, &FindField::findNext, this, step(Step::next));
    connect(field_, &FindField::findPrevious, this, step(Step::previous));
    // A new tree, or a node edited in place: the matches are found again at the next step.
    const auto stale = [this] { searchFresh_ = false; };
    connect(model_, &QAbstractItemModel::modelReset, this, stale);
    connect(model_, &QAbstractItemModel::dataChanged, this, stale);
    trackFind(field_);
    trackFind(logFind);
    for (FindField* f : {field_, logFind})
        frameBeforeText(f);

    // Ctrl+F is the tree's unless the log or the log's own find field takes it first;
    // a find field that has the focus takes Ctrl+F, F3 and Shift+F3 itself.
    connect(new QShortcut(QKeySequence::Find, window), &QShortcut::activated, field_, &FindField::open);
    connect(new QShortcut(QKeySequence(Qt::Key_F3), window), &QShortcut::activated, this, [this] {
        if (lastFind_)
            emit lastFind_->findNext();
    });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), window), &QShortcut::activated, this, [this] {
        if (lastFind_)
            emit lastFind_->findPrevious();
    });
}

TreeFindController::~TreeFindController()
{
    delete field_;
}

void TreeFindController::frameBeforeText(FindField* field)
{
    // The field's frame hands the focus to its text, so Tab stops at the frame wherever
    // it stands in the chain: made after the elements it follows, it stood after the
    // port field, from which Tab would jump into the open field. It goes right before
    // its text, which follows its view.
    QWidget* const text = field->focusProxy();
    field->setFocusProxy(nullptr);
    QWidget::setTabOrder(field->parentWidget(), field);
    field->setFocusProxy(text);
}

void TreeFindController::trackFind(FindField* field)
{
    connect(field, &FindField::opened, this, [this, field] { lastFind_ = field; });
}

void TreeFindController::find(Step step)
{
    const std::string pattern = cp1251::encode(field_->text());
    if (!searchFresh_ || pattern != searchPattern_) {
        search_.search(model_->tree(), pattern);
        searchPattern_ = pattern;
        searchFresh_ = true;
    }
    if (pattern.empty()) {
        field_->setStatus(QString());
        return;
    }
    const protocol::NodeId current = model_->node(view_->currentIndex());
    const std::size_t match = step == Step::atOrAfter ? search_.atOrAfter(current)
                              : step == Step::next    ? search_.after(current)
                                                      : search_.before(current);
    if (match == protocol::TreeFind::npos) {
        field_->setStatus(QStringLiteral("Не найдено"));
        return;
    }
    const QModelIndex index = model_->indexOf(search_.matches()[match]);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        view_->expand(up);
    view_->setCurrentIndex(index);
    view_->scrollTo(index);
    field_->setStatus(QStringLiteral("%1 из %2").arg(match + 1).arg(search_.count()));
}
