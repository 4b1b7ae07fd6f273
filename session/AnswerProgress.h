#pragma once
// How far the answer now arriving has got: its bytes and lines so far, and since
// when it has been arriving. Told after each read what the assembly holds and how
// many of its lines the assembly has seen end, so no byte is read again here. An answer that has been arriving for
// longer than `patience` is reported every `interval`, until it ends.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class AnswerProgress : public QObject {
    Q_OBJECT
public:
    static constexpr int patience = 500; // milliseconds
    static constexpr int interval = 250;

    explicit AnswerProgress(QObject* parent = nullptr);

    // Milliseconds on a clock that only goes forward.
    std::int64_t now() const { return clock_.elapsed(); }
    // When the answer pending before this read began to arrive; none when none was.
    std::optional<std::int64_t> pendingSince() const;

    // After a read: the pending answer's identifier, its bytes and its ended lines
    // (all empty or zero when none); `fresh` when any pending answer began within
    // that read (an answer completed or was dropped in it), so that it is not taken
    // for the one pending before.
    void update(std::string_view id, std::uint64_t bytes, std::uint64_t lines, bool fresh);
    // The connection ended: nothing is pending any more.
    void clear();

    bool pending() const { return !id_.empty(); }
    const std::string& id() const { return id_; }
    std::uint64_t bytes() const { return bytes_; }
    std::uint64_t lines() const { return lines_; }
    // Whether the answer now pending has been reported as slow.
    bool reported() const { return reported_; }

    // Called on the event loop's thread for each report, and once with `ended` when
    // a reported answer is no longer pending.
    std::function<void()> onReport;
    std::function<void()> onEnded;

private:
    void tick();

    QElapsedTimer clock_;
    QTimer timer_;
    std::string id_;
    std::int64_t since_ = 0;
    std::uint64_t bytes_ = 0, lines_ = 0;
    bool reported_ = false;
};
