#pragma once
// A: the limit. A blocking socket client with no window and no Qt: it sends a
// request, reads one whole answer, and splits it the plain way, as a good first
// version would. It is what the client is measured against.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// One answer as the socket delivered it.
struct Received {
    std::string bytes;
    std::vector<std::size_t> chunks; // size of each read, in order
};

// A blocking socket connected to 127.0.0.1:port, whose reads give up after 30 s so
// that a stalled server ends the run instead of hanging it. Throws std::system_error
// naming `who` when it cannot be had.
int connectLoopback(std::uint16_t port, const char* who);

class BareClient {
public:
    // Connects to 127.0.0.1:port. Throws std::runtime_error.
    explicit BareClient(std::uint16_t port);
    ~BareClient();
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    // Sends request and reads until the answer's last line repeats its first.
    // Throws std::runtime_error when the server closes or stalls first.
    Received exchange(std::string_view request);

private:
    int fd_ = -1;
};

// The lines of an answer, without their breaks.
std::vector<std::string_view> splitLines(std::string_view answer);

struct TreeNode {
    std::string_view text; // without its indentation
    std::uint32_t parent;  // index of the parent node, or noParent
};
inline constexpr std::uint32_t noParent = UINT32_MAX;

// The tree lines of an "RCT" answer (between the keyword and the closing
// identifier) as nodes with parent links; a line too deep hangs from the deepest
// node there is.
std::vector<TreeNode> splitTree(std::string_view answer);

// The houses of an "RCTH" answer: the lines after the identifier, the keyword and
// the three address lines, up to the closing identifier.
std::vector<std::string_view> splitHouses(std::string_view answer);

} // namespace bench
