#pragma once
// The answers that arrive on the connection, from the bytes of each read to the
// window's handlers: each read goes to the log as it came and then to the assembly;
// what the assembly gives is told (each answer it dropped, the progress of one that
// takes long, one that the end of the connection cut short) and each complete answer
// is handed to the window on its own. A closing line whose break never comes
// completes its answer once the server has been silent for a pause.
#include "AnswerProgress.h"
#include "net/ClientSocket.h"
#include "protocol/AnswerAssembler.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class LogView;
class QTimer;
class QWidget;

class AnswerReader : public QObject {
    Q_OBJECT
public:
    // Where the reader hands over; each is called on the event loop's thread.
    struct Calls {
        // A complete answer, taken by value so that megabytes are moved, and when its
        // first byte arrived on now()'s clock.
        std::function<void(std::string answer, std::int64_t since)> answer;
        // An answer the assembly dropped or may have cut: its notice, Windows-1251.
        std::function<void(const std::string& cp1251Notice)> dropped;
        // One sentence for the status line.
        std::function<void(const QString& text)> status;
        // The progress of an answer that takes long, each time it is reported, and
        // once when that answer is no longer pending.
        std::function<void(const QString& text)> progress;
        std::function<void()> progressEnded;
    };

    // Appends to `log`; an error in the pause's handling goes to `window`'s error
    // report. The window is the reader's parent.
    AnswerReader(LogView& log, QWidget* window, Calls calls);

    // What one read delivered: takes it from the socket and hands it on.
    void read(net::TCustomWinSocket& Socket);
    // The connection ended, every byte that arrived read: an answer that lacked only
    // its closing line's break is completed, any other one still pending is told as
    // cut short and forgotten.
    void connectionEnded();

    // The answer being assembled: its identifier (empty when none is pending) and the
    // text collected so far.
    const std::string& answerId() const { return assembler_.answerId(); }
    std::string_view answerText() const { return assembler_.answerText(); }
    // Milliseconds on the clock that an answer's `since` is on.
    std::int64_t now() const { return progress_.now(); }

private:
    // What the assembly gave: each notice, then each answer; the first answer's time
    // counts from when it began to arrive, if it was pending.
    void handleFed(protocol::AnswerAssembler::Fed fed);
    void handleFed(protocol::AnswerAssembler::Fed fed, std::int64_t readAt, std::optional<std::int64_t> pendingSince);

    LogView& log_;
    Calls calls_;
    protocol::AnswerAssembler assembler_;
    QTimer* pauseTimer_ = nullptr; // runs while a closing line waits for its break
    AnswerProgress progress_;
};
