#pragma once
// The command-line tool's one run: a connection to the server, the requests of one
// command and what becomes of their answers, on standard output and standard error.
// Ends the event loop with the run's exit status.
//
// Exit statuses, the first fatal cause deciding: 0 every row handled; 1 unreadable
// input; 2 connection (none, refused, reset or closed before the work was done);
// 3 a route without a length, or a tree with an invalid level; 4 timeout; 5 an answer
// that cannot be paired with its request.
//
// One object, as the run is one state, defined by job: Query.cpp the run and the
// connection, QuerySingle.cpp tree, houses and route, QueryBatch.cpp the batch's
// window and pairing, QueryInput.cpp the batch's input, QueryOutput.cpp what is
// written.
#include "Progress.h"
#include "RouteRows.h"
#include "net/ClientSocket.h"
#include "protocol/Dispatch.h"
#include "session/AnswerReader.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace query {

enum Exit { exitOk = 0, exitInput = 1, exitConnection = 2, exitNoResult = 3, exitTimeout = 4, exitPairing = 5 };

struct Options {
    std::string host = "localhost";
    int port = 1024;
    int timeoutMs = 30'000;
    int window = 64;
    bool json = false;
    bool header = false; // the batch's first record is a header, not a row
    // The batch comes on standard input as it is written (a pipe, a terminal), not
    // as a text held whole: rows go out as they arrive, the total unknown.
    bool streamed = false;
};

enum class Command { tree, houses, route, routes };

class Query : public QObject {
    Q_OBJECT
public:
    // `wire` holds the request's arguments in Windows-1251 (houses, route); `input`
    // the batch's text (routes), which must outlive the run.
    Query(Options options, Command command, std::vector<std::string> wire, std::string_view input);
    ~Query() override;

    // Connects; the rest follows on the event loop, which ends with the exit status.
    void start();

private:
    struct Row {
        std::uint64_t number = 0;
        RouteRow fields;
        std::uint64_t id = 0; // the request's identifier once it is sent
        bool done = false;
        std::string length, reason; // UTF-8
    };

    void bind();
    void connected();
    void sendSingle();
    void handleAnswer(std::string answer);
    using Notice = protocol::AnswerAssembler::Notice;
    void handleNotice(const Notice& notice);
    void noticeNow(const Notice& notice);
    void queueAnswer(std::string answer);
    // Handles at most `most` of what is queued, then sends what the window allows.
    void drain(std::size_t most);
    void connectionEnded();
    void connectionFailed();

    void singleAnswer(std::string answer);
    void treeAnswer(protocol::TreeLoad load);
    void housesAnswer(const protocol::HouseList& houses);
    void routeAnswer(const protocol::RouteCaption& route);
    void batchAnswer(std::string_view answer);
    // The row has its length or its reason: it no longer awaits an answer.
    void finishRow(Row& row);
    // What a route answer gives a row: the length as the server sent it, or the reason
    // uncut, in UTF-8.
    static void routeResult(const protocol::RouteCaption& route, std::string& length, std::string& reason);
    // Sends rows while the window has room, and writes out the rows that are done.
    void fill();
    // The next row of the input, read and converted; false at its end, or streamed,
    // until more has arrived.
    bool prepareNext(Row& row);
    bool nextStreamed(CsvRecord& record);
    void readStandardInput();
    bool inputDone() const;
    void flushRows();
    void finishBatch();
    std::uint64_t idFor(const Row& row);

    // Standard error: each line clears the progress first.
    void say(const std::string& line);
    // The run ends: what is done is written out, the message said, the loop ended.
    void fail(Exit status, const std::string& what);
    void failWith(const std::exception_ptr& error);
    void succeed(Exit status = exitOk);
    // Both ends: once only; `line`, when not empty, said between the output and the close.
    void end(Exit status, const std::string& line);
    std::string where(bool withRow) const;
    std::string rowName(std::uint64_t number) const;   // "строка N"
    std::string rowTarget(std::uint64_t number) const; // "строку N", as "ответ на" takes it
    std::uint64_t firstUnfinishedRow() const;
    void writeOut(bool force);

    void answerTimerRestart();

    Options options_;
    Command command_;
    std::vector<std::string> wire_;
    std::string_view input_;

    net::TClientSocket socket_;
    std::unique_ptr<session::AnswerReader> reader_;
    QTimer connectTimer_, answerTimer_, drainTimer_;
    std::optional<net::TConnectionProgress> lastEvent_;
    bool ended_ = false;    // the run has its exit status: nothing more is done
    bool awaiting_ = false; // a single request awaits its answer

    // The batch.
    std::unique_ptr<CsvReader> csv_;
    std::uint64_t nextNumber_ = 1;
    std::uint64_t written_ = 0;
    std::deque<Row> rows_; // taken into the window and not yet written, in order
    CsvRecord record_;
    // Streamed input: what has arrived and where the rows not yet taken begin.
    std::string stream_;
    std::size_t streamAt_ = 0;
    bool streamEnded_ = false, markChecked_ = false, headerPending_ = false, connected_ = false;
    std::unique_ptr<QSocketNotifier> stdinNotifier_;
    // By identifier, which is always a decimal number here.
    std::unordered_map<std::uint64_t, Row*> outstanding_;
    std::unordered_map<std::uint64_t, std::uint64_t> answered_; // identifiers answered, until reused
    std::size_t sentRows_ = 0;
    // Whether the server echoes identifiers: unknown until the first answer, which is
    // awaited alone.
    std::optional<bool> echoes_;
    // A batch's answers and notices, in order of arrival, handled a few a turn.
    struct Queued {
        std::optional<Notice> notice; // else an answer
        std::string answer;
    };
    std::deque<Queued> queued_;
    std::string out_;
    Progress progress_;
};

} // namespace query
