#pragma once
// The address tree's find: a find field at the tree's bottom edge (Ctrl+F) whose
// steps go to the matching nodes, opening the nodes above each one, with "3 из 17" or
// "Не найдено" beside the text. It also serves the window's F3 and Shift+F3 outside
// every find field, which act on the find field opened last, the tree's or the log's.
#include "protocol/TreeFind.h"

#include <QObject>
#include <QPointer>

#include <string>

class AddressTreeModel;
class AddressTreeView;
class FindField;
class QWidget;

class TreeFindController : public QObject {
    Q_OBJECT
public:
    // Made after the window's tab order is set: each find field, when open, comes
    // right after its view. The shortcuts are the window's; an error a step raises
    // goes to the window's error report. `logFind` is the log's own find field.
    TreeFindController(QWidget* window, AddressTreeView* view, AddressTreeModel* model, FindField* logFind);
    // The field watches the tree's viewport, which sends events while the tree is
    // taken apart: the field goes with the controller, and the controller goes while
    // the tree is whole.
    ~TreeFindController() override;
    TreeFindController(const TreeFindController&) = delete;
    TreeFindController& operator=(const TreeFindController&) = delete;

    FindField* field() const { return field_; }

private:
    enum class Step { atOrAfter, next, previous };
    void find(Step step);
    void trackFind(FindField* field);
    // An open find field comes in the tab order right after its view.
    static void frameBeforeText(FindField* field);

    QWidget* window_;
    AddressTreeView* view_;
    AddressTreeModel* model_;
    FindField* field_ = nullptr;
    QPointer<FindField> lastFind_;
    protocol::TreeFind search_;
    std::string searchPattern_; // what search_ holds the matches of
    bool searchFresh_ = false;  // false once the tree has changed since
};
