#pragma once
// An "RCT" answer's tree, built while the answer arrives: fed the answer's lines as
// they end, read by read, so that only the last read's lines are left to walk once
// the answer is complete. The tree it gives is the one parseRCT makes of the
// complete answer, however the answer was fed.
//
// What it is fed is a guess: the pending answer may yet be cut short, dropped or
// cancelled, or end at a closing line before lines already fed. finish() takes back
// the nodes of lines past the answer's tree; an answer that does not begin where the
// fed text did is not this stream's (follows() says so).
#include "AddressTree.h"
#include "SharedText.h"
#include "TreeBuilder.h"

#include <cstddef>
#include <optional>

namespace protocol {

class TreeStream {
public:
    TreeStream() = default;
    TreeStream(const TreeStream&) = delete;
    TreeStream& operator=(const TreeStream&) = delete;

    // The pending answer's lines that have ended so far, from its identifier line on,
    // holding no NUL; each call's bytes begin where the first call's did and hold at
    // least what it was fed before. False, and nothing fed, for bytes that begin
    // elsewhere: another answer's, for a stream of its own.
    bool feed(const SharedText& linesSoFar);

    // Whether `answer`, complete, is the one fed: it begins where the fed bytes do.
    bool follows(const SharedText& answer) const;

    // The tree of the complete answer, which it follows and which holds no NUL, as
    // parseRCT(answer) makes it; throws as parseRCT does.
    TreeLoad finish(SharedText answer);

private:
    const char* begin_ = nullptr; // where the answer begins, in the bytes first fed
    std::size_t fed_ = 0;
    // Where the tree's first line starts, once a byte of it has come; the walk then
    // goes from there.
    std::optional<std::size_t> bodyBegin_;
    TreeLoad load_;
    std::optional<TreeBuilder> builder_;
};

} // namespace protocol
