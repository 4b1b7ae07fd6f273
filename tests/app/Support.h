#pragma once
// What the window tests share, beside tests/common: the window under test with a
// loopback peer to connect to, its tree read back as text, its elements' geometry,
// and the error report.
#include "app/AddressTreeModel.h"
#include "app/Unit1.h"
#include "log/LogView.h"
#include "tests/common/HouseList.h"
#include "tests/common/LoopbackPeer.h"
#include "tests/common/NamedRow.h"
#include "tests/common/Wait.h"
#include "tests/common/Windows1251Text.h"

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class QFileDialog;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

// Windows-1251 bytes of UTF-8 source text and back, by Qt's codec (not by the code
// under test); the house list as shown.
using testsupport::fromW1251;
using testsupport::houseTexts;
using testsupport::w1251;
using testsupport::w1251s;

// The name this machine gives 127.0.0.1 by a reverse lookup, "" when it has none
// (a bare chroot has no /etc/hosts).
QString loopbackName();

using testsupport::drainEvents;
using testsupport::waitFor;

// The server peer the window connects to: on 127.0.0.1, recording every byte it
// receives and sending what the test tells it to.
using ScriptedServer = testsupport::LoopbackPeer;

// The message box of the error report on screen, or null.
QMessageBox* shownReport();
// Closes every error report on screen.
void closeReports();
// Closes the report on screen with its OK button, as the user does, and returns the
// next one, or null.
QMessageBox* closeShownReport();

// The log's save dialog once it is on screen (Qt's own, not the platform's: the
// log's dialog options say so), or null when none came.
QFileDialog* shownSaveDialog();
// Clicks the dialog's Save button, as the user does, and waits until it has gone.
void acceptSaveDialog(QFileDialog* dialog);
// In the save dialog on screen: the filter of `encoding` chosen, the path's folder
// opened and its name typed, then Save.
void fillSaveDialog(const QString& path, LogView::Encoding encoding);

// 257 MiB of a tree answer that never closes, in lines of a kilobyte, past the
// assembly's 256 MiB; sent a piece at a time, so that the peer's buffer stays small.
void sendPastTheAnswerBound(testsupport::LoopbackPeer& peer, TForm1& form);

// The texts of a model's nodes, depth first, each indented by two blanks a level.
QStringList dumpTree(const QAbstractItemModel& model);
// The node reached from the top by the given texts, one a level.
QModelIndex findNode(const QAbstractItemModel& model, const QStringList& path);

// The window's own elements (its direct children) that are shown with it.
QList<QWidget*> elements(QWidget& form);
// The window's elements that overlap, by name ("A and B, C and D"; empty when none).
// The list button's bottom row of pixels is the tree's top row by design; that pair is
// left out.
std::string overlaps(TForm1& form);
// How many of a view's rows of text are wholly in sight.
int treeRowsInSight(QTreeView* tree);
int editorLinesInSight(QPlainTextEdit* editor);
int logLinesInSight(LogView* log);

// A fresh, shown window for each test, and a server it can connect to.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void click(QPushButton* button);
    // Connects the window to the server and waits until both ends see it.
    void connectToServer();
    // Closes the connection from the window (a connect click with no host).
    void disconnectFromServer();
    // Sends bytes to the window and waits until the condition holds.
    void answer(const QByteArray& bytes, const std::function<bool()>& shown);
    void loadTree(const QByteArray& rctAnswer);
    // Makes the node the tree's current one, as a click on it does.
    void select(const QStringList& path);
    // Selects the street, asks for its houses with Button3 and answers with `rcth`,
    // which lists `count` houses; the list then holds the houses of that street.
    void askHouses(const QStringList& street, const QByteArray& rcth, int count);

    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<TForm1> form;
};

// A small tree with two regions, as a server sends it.
QByteArray sampleTreeAnswer();
