// The batch's rows as they are read: from a text held whole, or from standard input
// as it arrives, held in a bounded buffer.
#include "Query.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace query {
namespace {

// Streamed input held unread at most, before the pipe is left to hold the rest.
constexpr std::size_t streamHeld = std::size_t(4) << 20;

} // namespace

void Query::readStandardInput()
{
    if (ended_)
        return;
    constexpr std::size_t piece = std::size_t(1) << 16;
    const std::size_t had = stream_.size();
    stream_.resize(had + piece);
    const ssize_t got = ::read(STDIN_FILENO, stream_.data() + had, piece);
    stream_.resize(had + std::size_t(std::max<ssize_t>(got, 0)));
    if (got < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return;
        const int code = errno;
        fail(exitInput, "не удаётся прочитать стандартный ввод: " + std::generic_category().message(code));
        return;
    }
    if (got == 0) {
        streamEnded_ = true;
        stdinNotifier_->setEnabled(false);
    }
    // What waits to be taken is bounded: the pipe holds the rest until rows go out.
    if (stream_.size() - streamAt_ >= streamHeld)
        stdinNotifier_->setEnabled(false);
    if (connected_)
        fill();
}

bool Query::nextStreamed(CsvRecord& record)
{
    if (!markChecked_) {
        static constexpr std::string_view mark = "\xEF\xBB\xBF";
        const std::string_view start = std::string_view(stream_).substr(0, mark.size());
        if (!streamEnded_ && start.size() < mark.size() && mark.substr(0, start.size()) == start)
            return false; // a byte order mark, perhaps, not yet whole
        if (start == mark)
            streamAt_ = mark.size();
        markChecked_ = true;
    }
    for (;;) {
        if (streamAt_ >= stream_.size())
            return false;
        const std::size_t end = csvRecordEnd(stream_, streamAt_, streamEnded_);
        if (end == std::string::npos)
            return false;
        CsvReader one(std::string_view(stream_).substr(streamAt_, end - streamAt_), false);
        one.next(record);
        // Its fields are copies: the text they came from is let go as rows are taken.
        record.text = {};
        streamAt_ = end;
        if (streamAt_ >= streamHeld && streamAt_ * 2 >= stream_.size()) {
            stream_.erase(0, streamAt_);
            streamAt_ = 0;
        }
        if (stdinNotifier_ && !streamEnded_ && stream_.size() - streamAt_ < streamHeld)
            stdinNotifier_->setEnabled(true);
        if (headerPending_) {
            headerPending_ = false;
            continue;
        }
        return true;
    }
}

bool Query::prepareNext(Row& row)
{
    if (csv_ ? !csv_->next(record_) : !nextStreamed(record_))
        return false;
    row.number = nextNumber_++;
    row.fields = prepareRouteRow(record_);
    return true;
}

bool Query::inputDone() const
{
    if (csv_)
        return csv_->atEnd();
    return streamEnded_ && markChecked_ && streamAt_ >= stream_.size();
}

} // namespace query
