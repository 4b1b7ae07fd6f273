#pragma once
// Makes an AddressTree of indented lines, one node a line: in one walk over a whole
// text, or a part at a time as an answer arrives (TreeStream.h), with the nodes of
// lines that prove not to be the tree's taken back at the end.
//
// The walk keeps, for each level, the last node made and its number as a parent; a
// node's parent is recorded as that number and its children counted, so that
// finish() lays out every node's children contiguously, by a counting sort, without a
// per-node start of the children.
#include "AddressTree.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace protocol {

class TreeBuilder {
public:
    // The node arrays are sized for expectedNodes at once, not initialised; they grow
    // (doubling) where more lines come. Growing (while an answer arrives) they are on
    // small pages past what they held when they last grew, so that the large page the
    // last node reaches is not held whole.
    enum class Sizing { Known, Growing };
    TreeBuilder(AddressTree& tree, SharedText bytes, std::size_t expectedNodes, Sizing sizing = Sizing::Known);

    // The same bytes as before, and more after them, held by another owner: offsets
    // into them stay what they were.
    void rebase(SharedText bytes) { t_.bytes_ = std::move(bytes); }

    // Makes a node of each line of bytes[from, from + length), which holds no NUL,
    // by the line list's rules; stops at a line too deep, with the error set, and
    // makes no node after it. Continues the walk of the calls before it; a call whose
    // text starts with the LF of a CR LF that the last call's ended inside skips it.
    void load(std::size_t from, std::size_t length, std::optional<ETreeViewError>& error);
    // Where the walk has come to, and whether a line too deep stopped it there.
    std::size_t loadedTo() const { return loadedTo_; }
    std::size_t made() const { return made_; }
    bool stopped() const { return tooDeepAt_ != SIZE_MAX; }

    // Growing: takes at once the pages the next `nodes` nodes will be written to, so
    // that the arrays' small pages cost one call rather than a fault each.
    void takePagesFor(std::size_t nodes);

    // Lays out the children of every node before the last top-level one made: their
    // subtrees are closed, so the counts they are placed by are final. Done as the
    // lines arrive, it leaves finish() only the last top-level node's subtree.
    void layOutClosed();

    // Takes back the nodes whose text starts at or after `textEnd`, and the error of
    // a line there; the error of a line that runs past it names only what is before.
    // False, and nothing taken back, where a node to go has been laid out.
    bool takeBackFrom(std::size_t textEnd, std::optional<ETreeViewError>& error);

    // Lays out the children; the last node's text ends at textsEnd.
    void finish(std::size_t textsEnd);

private:
    static constexpr std::uint32_t topLevel = UINT32_MAX;
    static constexpr std::uint32_t unnumbered = UINT32_MAX;

    // A node on the path from the top to the last node made, with its number as a
    // parent once its first child has come.
    struct Level {
        NodeId node;
        std::uint32_t number;
    };

    void grow();
    // Growing: the room past `filled` nodes of each array on small pages.
    void keepRoomSmall(std::size_t filled);
    // Places nodes [laidOut_, end) among their parents' children, the slots of the
    // parents numbered before `numbers` counted on from those placed before; their
    // children are all among the nodes placed.
    void layOut(std::size_t end, std::size_t numbers);
    void tooDeep(std::size_t level, const char* text, const char* end, std::optional<ETreeViewError>& error);

    AddressTree& t_;
    const Sizing sizing_;
    std::size_t made_ = 0;                // nodes made; the arrays may be longer
    std::size_t depth_ = 0;               // levels on the path
    std::size_t loadedTo_ = 0;            // the walk's end in the bytes
    bool afterCr_ = false;                //   which is right after a CR
    std::size_t tooDeepAt_ = SIZE_MAX;    // the text of the line too deep, where one stopped the walk
    std::size_t tooDeepLevel_ = 0;        //   its level
    std::size_t tooDeepEnd_ = 0;          //   and its break
    std::vector<Level> path_;             // by level: the last node made and its ancestors
    std::vector<std::uint32_t> counters_; // children of each parent, by the parents' numbers
    std::vector<NodeId> parentIds_;       // each parent's node, by its number
    // Laid out so far: the nodes before laidOut_ are in children_ (top-level ones in
    // top_, which go last) and have their parents back; the parents numbered before
    // numbered_ have their slots, counters_ holding each one's next.
    std::size_t lastTop_ = 0;
    std::size_t numbersBeforeLastTop_ = 0; // parents numbered before it was made
    std::size_t laidOut_ = 0;
    std::size_t numbered_ = 0;
    std::uint32_t slots_ = 0;
    std::vector<NodeId> top_;
};

// Where an "RCT" answer's tree lies in it: after its identifier and keyword lines,
// before its closing identifier, trimmed. Throws EListError as parseRCT does.
struct TreeBody {
    std::size_t begin = 0, end = 0;
};
TreeBody rctBody(std::string_view answer);

} // namespace protocol
