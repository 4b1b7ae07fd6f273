// The run itself: its setup, the connection's events, the reader's answers and
// notices handed to the command's part, and the run's end with its exit status.
#include "Query.h"

#include "Wording.h"

#include <QCoreApplication>

#include <cstdio>
#include <utility>

#include <unistd.h>

namespace query {
namespace {

// Answers handled in one turn of the event loop before the rows they let go are
// sent: the socket writes what it was given only once the turn ends, so a read of a
// whole window's answers, handled at once, would leave the server idle meanwhile.
constexpr std::size_t answersPerTurn = 8;

std::string seconds(int ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

} // namespace

Query::Query(Options options, Command command, std::vector<std::string> wire, std::string_view input)
    : options_(std::move(options)), command_(command), wire_(std::move(wire)), input_(input)
{
    connectTimer_.setSingleShot(true);
    connectTimer_.setInterval(options_.timeoutMs);
    answerTimer_.setSingleShot(true);
    answerTimer_.setInterval(options_.timeoutMs);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        // Abandons the attempt: it notifies nothing more.
        socket_.Close();
        fail(exitTimeout, where(true) + ": соединение не установлено за " + seconds(options_.timeoutMs) + " с");
    });
    drainTimer_.setInterval(0);
    connect(&drainTimer_, &QTimer::timeout, this, [this] { drain(answersPerTurn); });
    connect(&answerTimer_, &QTimer::timeout, this,
            [this] { fail(exitTimeout, where(true) + ": ответа нет " + seconds(options_.timeoutMs) + " с"); });

    session::AnswerReader::Calls calls;
    calls.read = [this](std::string_view, bool) {
        if (answerTimer_.isActive())
            answerTimer_.start();
        return true;
    };
    // Each notice, then each answer, as the read gave them; an answer cut short by the
    // connection's end is told by the end itself.
    calls.delivered = [this](session::AnswerReader::Delivery d) {
        for (const Notice& notice : d.notices)
            handleNotice(notice);
        for (protocol::SharedText& answer : d.answers)
            handleAnswer(std::move(answer));
    };
    calls.failed = [this](const std::exception_ptr& error) { failWith(error); };
    reader_ = std::make_unique<session::AnswerReader>(std::move(calls));

    if (command_ == Command::routes && !options_.streamed) {
        csv_ = std::make_unique<CsvReader>(input_);
        CsvRecord header;
        if (options_.header)
            csv_->next(header);
    }
    if (command_ == Command::routes && options_.streamed) {
        headerPending_ = options_.header;
        stdinNotifier_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(stdinNotifier_.get(), &QSocketNotifier::activated, this, [this] { readStandardInput(); });
    }
    bind();
}

Query::~Query() = default;

void Query::bind()
{
    socket_.OnConnect = [this](net::TClientSocket&, net::TCustomWinSocket&) { connected(); };
    socket_.OnRead = [this](net::TClientSocket&, net::TCustomWinSocket& s) {
        if (!ended_)
            reader_->read(s);
    };
    socket_.OnDisconnect = [this](net::TClientSocket&, net::TCustomWinSocket&) { connectionEnded(); };
    // Every error is silenced here, so that none is raised; what it was is told by
    // the connection's last event.
    socket_.OnError = [this](net::TClientSocket&, net::TCustomWinSocket&, net::TErrorEvent event, int& code) {
        code = 0;
        if (event == net::eeDisconnect) {
            // A reset ends the connection with no disconnect to follow: what came
            // before it is handled first.
            drain(queued_.size());
            if (!ended_)
                connectionFailed();
        } else if (event == net::eeConnect || event == net::eeLookup) {
            connectionFailed();
        }
    };
    socket_.OnProgress = [this](const net::TConnectionProgress& p) { lastEvent_ = p; };
    socket_.OnException = [this](const std::exception_ptr& error) { failWith(error); };
}

void Query::start()
{
    socket_.SetHost(options_.host);
    socket_.SetPort(options_.port);
    // The total is counted ahead only for a progress line that shows it, and only of
    // a text held whole.
    if (command_ == Command::routes && progressWanted())
        progress_.begin(csv_ ? std::optional<std::uint64_t>(csv_->countRemaining()) : std::nullopt);
    connectTimer_.start();
    try {
        socket_.Open();
    } catch (const std::exception& e) {
        fail(exitConnection, where(false) + ": " + utf8(e.what()));
    }
}

void Query::fail(Exit status, const std::string& what)
{
    end(status, "address-query: " + what);
}

void Query::failWith(const std::exception_ptr& error)
{
    // The connection's own errors (Windows-1251 text) and anything a handler raised.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        fail(exitConnection, where(true) + ": " + utf8(e.what()));
    } catch (...) {
        fail(exitConnection, where(true) + ": неизвестная ошибка");
    }
}

void Query::succeed(Exit status)
{
    end(status, {});
}

void Query::end(Exit status, const std::string& line)
{
    if (ended_)
        return;
    ended_ = true;
    connectTimer_.stop();
    answerTimer_.stop();
    drainTimer_.stop();
    writeOut(true);
    progress_.end();
    if (!line.empty())
        say(line);
    socket_.Close();
    QCoreApplication::exit(status);
}

void Query::connectionFailed()
{
    if (ended_)
        return;
    std::string why = "соединение не удалось";
    if (lastEvent_) {
        switch (lastEvent_->event) {
        case net::TConnectionEvent::refused: why = "сервер отказал в соединении"; break;
        case net::TConnectionEvent::hostNotFound: why = "имя сервера не найдено"; break;
        case net::TConnectionEvent::noAnswer: why = "сервер не отвечает"; break;
        case net::TConnectionEvent::closedByServer: why = "сервер закрыл соединение"; break;
        case net::TConnectionEvent::resetByServer: why = "сервер сбросил соединение"; break;
        case net::TConnectionEvent::failed:
            why = "ошибка соединения (код " + std::to_string(lastEvent_->code) + ")";
            break;
        default: break;
        }
    }
    fail(exitConnection, where(true) + ": " + why);
}

void Query::connected()
{
    connectTimer_.stop();
    connected_ = true;
    if (command_ == Command::routes)
        fill();
    else
        sendSingle();
}

void Query::connectionEnded()
{
    if (ended_)
        return;
    // An answer that lacked only its closing line's break is complete now, and every
    // answer that came is handled before the end is judged.
    reader_->connectionEnded();
    drain(queued_.size());
    if (!ended_)
        connectionFailed();
}

void Query::handleAnswer(protocol::SharedText answer)
{
    if (ended_)
        return;
    if (command_ == Command::routes) {
        queueAnswer(std::move(answer));
        return;
    }
    singleAnswer(std::move(answer));
}

void Query::handleNotice(const Notice& notice)
{
    if (ended_)
        return;
    if (command_ == Command::routes) {
        queued_.push_back({notice, {}});
        if (!drainTimer_.isActive())
            drainTimer_.start();
        return;
    }
    noticeNow(notice);
}

} // namespace query
