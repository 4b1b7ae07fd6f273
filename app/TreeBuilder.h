#pragma once
// Builds the address tree of a large "RCT" answer on a worker thread, so that the
// window goes on answering while a national tree of millions of nodes is parsed, and
// frees a replaced tree there too. The tree is begun while the answer still arrives
// (grow()): the worker walks each read's lines while the window takes the next read,
// and once the answer is complete only its last lines are left.
//
// The one exception to the rule that everything runs on the event loop's thread: the
// worker owns nothing of the window. It is handed the answer's bytes, parses them
// into a tree that nothing else can see yet, and hands the result back through a
// queued call; a replaced tree it is handed is no longer seen by anything either. No
// widget, model or socket is touched off the window's thread.
#include "protocol/AddressTree.h"
#include "protocol/TreeStream.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TreeBuilder : public QObject {
    Q_OBJECT
public:
    // What a build gave: the tree (and a too-deep line's error), or the error that
    // stopped it, std::bad_alloc included.
    struct Built {
        std::optional<protocol::TreeLoad> load;
        std::exception_ptr error;
    };
    // Called on this object's thread once the build is done, unless it was discarded.
    using Done = std::function<void(Built built)>;

    // How an answer becomes a tree: protocol::parseRCT, or a stand-in for tests.
    using Parse = std::function<protocol::TreeLoad(protocol::SharedText answer)>;

    explicit TreeBuilder(QObject* parent = nullptr, Parse parse = protocol::parseRCT);
    // Waits for the build under way, if any; a build's result not yet handed back is
    // dropped.
    ~TreeBuilder() override;
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    // The pending answer's lines so far (AnswerAssembler::answerLinesSoFar): its tree
    // is begun on the worker, in a scratch tree that nothing shows. Lines of another
    // answer begin another scratch tree, the last one freed there.
    void grow(protocol::SharedText lines);
    // The scratch tree is of no answer now (dropped, cut short, cancelled): freed on
    // the worker.
    void dropGrowing();

    // Parses the answer on the worker: the scratch tree is finished where it was begun
    // from this answer's lines, otherwise the answer is walked whole.
    void build(protocol::SharedText answer, Done done);
    // Whether a build has been started whose result has not been handed back.
    bool building() const { return building_; }
    // The build under way is forgotten: its tree is freed on the worker once made,
    // and its Done is never called. Whether there was one.
    bool discardPending();
    // Frees a tree on the worker.
    void dispose(protocol::AddressTree tree);

private:
    void post(std::function<void()> job);
    void work();
    void finished(unsigned generation, Built built, const Done& done);

    const Parse parse_; // called on the worker only
    // The worker's only.
    std::unique_ptr<protocol::TreeStream> growing_;
    // The window's thread only.
    bool building_ = false;
    unsigned generation_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_; // under mutex_
    bool stopping_ = false;                  // under mutex_
    std::thread worker_;
};
