#pragma once
// The fair limit for a tree answer: a direct reader that does only what the answer
// needs and no more, on the same footing as the client. One buffer of the answer's
// size is mapped before the run, on large pages whenever the client's buffers are
// (platform::mapLarge, which the client's large buffers use); each recv asks for all
// the room left, as the client's socket takes all the system holds; the end is found
// by looking at the tail only; lines are split by the line list's rules (CR, LF,
// CR LF) with the client's own break scanner; levels are kept on a stack and each
// node's text and parent recorded. Timed from the request's send to the last parent
// linked.
#include "Measure.h"
#include "platform/LargePages.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace bench {

class DirectReader {
public:
    struct Node {
        std::string_view text; // without its indentation
        std::uint32_t parent;  // index of the parent node, or UINT32_MAX
    };

    // Connects to 127.0.0.1:port and maps room for `answerBytes` bytes and
    // `nodes` nodes, none of it touched yet. Throws std::runtime_error.
    DirectReader(std::uint16_t port, std::size_t answerBytes, std::size_t nodes);
    ~DirectReader();
    DirectReader(const DirectReader&) = delete;
    DirectReader& operator=(const DirectReader&) = delete;

    // Sends request, reads the one tree answer into the room and links its nodes.
    // Throws std::runtime_error when the server closes or stalls first, or the
    // answer is larger than the room.
    void exchange(std::string_view request);

    const std::vector<Node, platform::LargePageAllocator<Node>>& nodes() const { return nodes_; }
    std::string_view answer() const { return {buffer_, size_}; }

private:
    void link();

    int fd_ = -1;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::vector<Node, platform::LargePageAllocator<Node>> nodes_;
    std::vector<std::uint32_t> path_; // the last node at each level so far
};

// One run of the direct reader, set up outside what is measured.
Sample measureDirect(std::uint16_t port, std::string_view request, std::size_t answerBytes, std::size_t nodes);

} // namespace bench
