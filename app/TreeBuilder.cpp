/*
 * Runs tree work on one worker thread, fed by a first-in, first-out queue of jobs. The public
 * calls run on the window's thread and only post jobs; since one worker takes them in order, a
 * build() sees the scratch tree as the earlier grow() and dropGrowing() calls left it. A build's
 * result returns as a queued call to finished(), where a generation number tells whether it is
 * still wanted.
 */
#include "TreeBuilder.h"

#include <memory>
#include <utility>

// The thread starts inside the initializer list, so worker_ must stay the last member: the mutex,
// the queue and stopping_ have to exist before work() uses them.
TreeBuilder::TreeBuilder(QObject* parent, Parse parse)
    : QObject(parent), parse_(std::move(parse)), worker_([this] { work(); })
{}

TreeBuilder::~TreeBuilder()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, or the worker could test the condition, miss the notification and
        // sleep on while join() waits.
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void TreeBuilder::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void TreeBuilder::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping wins over waiting jobs: those still queued are never run.
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run with the mutex released, so post() does not block the window during a long parse.
        job();
    }
}

void TreeBuilder::grow(protocol::SharedText lines)
{
    auto bytes = std::make_shared<protocol::SharedText>(std::move(lines));
    post([this, bytes] {
        try {
            if (!growing_ || !growing_->feed(*bytes)) {
                // Freed before the new stream is made, so that two scratch trees are not held at
                // once.
                growing_.reset();
                growing_ = std::make_unique<protocol::TreeStream>();
                growing_->feed(*bytes);
            }
        } catch (...) {
            // Memory ran out for the scratch tree: the answer is walked whole once
            // complete, and says so itself if memory is short then too.
            growing_.reset();
        }
    });
}

void TreeBuilder::dropGrowing()
{
    post([this] { growing_.reset(); });
}

void TreeBuilder::build(protocol::SharedText answer, Done done)
{
    building_ = true;
    const unsigned generation = ++generation_;
    // Shared, as std::function copies what it holds; nothing here is copied in fact.
    auto bytes = std::make_shared<protocol::SharedText>(std::move(answer));
    auto finish = std::make_shared<Done>(std::move(done));
    post([this, bytes, finish, generation]() mutable {
        auto built = std::make_shared<Built>();
        try {
            if (growing_ && growing_->follows(*bytes)) {
                // Taken out of growing_ first, so that the member is empty even if finish()
                // throws.
                const std::unique_ptr<protocol::TreeStream> stream = std::move(growing_);
                built->load = stream->finish(std::move(*bytes));
            } else {
                built->load = parse_(std::move(*bytes));
            }
        } catch (...) {
            built->error = std::current_exception();
        }
        bytes.reset();
        // Queued to this object: dropped with it should the window go first.
        QMetaObject::invokeMethod(
            this, [this, built, finish, generation] { finished(generation, std::move(*built), *finish); },
            Qt::QueuedConnection);
    });
}

void TreeBuilder::finished(unsigned generation, Built built, const Done& done)
{
    // A stale result leaves building_ alone, as a newer build may be under way. Build 1 discarded
    // makes generation_ 2, so its result, still carrying 1, stops here.
    if (generation != generation_) {
        if (built.load)
            dispose(std::move(built.load->tree));
        return;
    }
    // Cleared before the callback, so that building() is already false inside it and a build
    // started there keeps its flag.
    building_ = false;
    done(std::move(built));
}

bool TreeBuilder::discardPending()
{
    if (!building_)
        return false;
    building_ = false;
    ++generation_;
    return true;
}

void TreeBuilder::dispose(protocol::AddressTree tree)
{
    if (tree.empty())
        return;
    auto held = std::make_shared<protocol::AddressTree>(std::move(tree));
    post([held]() mutable { held.reset(); });
}
