#include "AnswerReader.h"

#include "ErrorReport.h"
#include "LogView.h"
#include "StatusTexts.h"
#include "protocol/StringList.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

#include <malloc.h>

namespace {

// From this size on, memory freed while an answer was assembled is handed back to
// the system before the answer is handled.
constexpr std::size_t trimAnswerSize = 1 << 18;

} // namespace

AnswerReader::AnswerReader(LogView& log, QWidget* window, Calls calls)
    : QObject(window), log_(log), calls_(std::move(calls))
{
    setObjectName(QStringLiteral("answerReader"));
    // The report comes from a timer, as the pause does: what it raises goes to the
    // error report too, not into Qt's event dispatch.
    progress_.onReport = [this, window] {
        errorreport::guard(window, [&] {
            calls_.progress(statustext::receiving(progress_.id(), progress_.bytes(), progress_.lines()));
        });
    };
    progress_.onEnded = [this] { calls_.progressEnded(); };
    pauseTimer_ = new QTimer(this);
    pauseTimer_->setObjectName(QStringLiteral("pauseTimer"));
    pauseTimer_->setSingleShot(true);
    pauseTimer_->setInterval(protocol::AnswerAssembler::pause);
    connect(pauseTimer_, &QTimer::timeout, this,
            [this, window] { errorreport::guard(window, [&] { handleFed(assembler_.completeWaiting()); }); });
}

void AnswerReader::read(net::TCustomWinSocket& Socket)
{
    const std::int64_t readAt = progress_.now();
    const std::optional<std::int64_t> pendingSince = progress_.pendingSince();
    protocol::AnswerAssembler::Fed fed;
    {
        // Read straight into the assembly's own buffer: the bytes are copied once,
        // from the socket to where the answer handed on keeps them.
        const std::size_t length = Socket.ReceiveLength();
        char* const room = assembler_.readInto(length);
        const std::size_t got = Socket.ReceiveBuf(room, length);
        appendRead(log_, protocol::cutAtNul(got ? std::string_view(room, got) : std::string_view()));
        fed = assembler_.feedRead(got);
    }
    if (assembler_.awaitsBreak())
        pauseTimer_->start();
    else
        pauseTimer_->stop();
    handleFed(std::move(fed), readAt, pendingSince);
}

void AnswerReader::connectionEnded()
{
    // An answer still pending was cut short and would only corrupt the first answer
    // of the next connection, unless all it lacked was its closing line's break.
    pauseTimer_->stop();
    handleFed(assembler_.completeWaiting());
    assembler_.clear();
    if (progress_.pending())
        calls_.status(statustext::cutShort(progress_.id(), progress_.bytes(), progress_.lines()));
    progress_.clear();
}

void AnswerReader::handleFed(protocol::AnswerAssembler::Fed fed)
{
    const std::optional<std::int64_t> pendingSince = progress_.pendingSince();
    handleFed(std::move(fed), progress_.now(), pendingSince);
}

void AnswerReader::handleFed(protocol::AnswerAssembler::Fed fed, std::int64_t readAt,
                             std::optional<std::int64_t> pendingSince)
{
    for (const std::string& notice : fed.notices)
        calls_.dropped(notice);
    progress_.update(assembler_.answerId(), assembler_.answerText().size(), assembler_.answerLines(),
                     !fed.answers.empty() || !fed.notices.empty());
    // What was freed while a large answer arrived (idle reads, the structures of the
    // answer it replaces) stays with the allocator; handed back first, it is not
    // still held while this answer's own structures are built.
    if (std::any_of(fed.answers.begin(), fed.answers.end(),
                    [](const std::string& answer) { return answer.size() >= trimAnswerSize; }))
        malloc_trim(0);
    // Each answer on its own: the window reports one that fails, and the next one of
    // the same read is still handed over.
    for (std::size_t i = 0; i < fed.answers.size(); ++i)
        calls_.answer(std::move(fed.answers[i]), i == 0 && pendingSince ? *pendingSince : readAt);
}
