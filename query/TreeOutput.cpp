/*
 * Writes an address tree as UTF-8 text, either one line per leaf with the whole path down to it,
 * or nested JSON. Both walks go depth first over a stack of frames, each remembering which child
 * comes next, so a node is resumed where it was left. Text gathers in the caller's string, and
 * drain is called when a chunk is full; it is expected to empty the string, as the one from
 * Query::treeAnswer does. What remains at the end is left to the caller.
 */
#include "TreeOutput.h"

#include "codepage/Windows1251.h"

#include <cstdio>
#include <vector>

namespace query {
namespace {

// The tree may be as deep as it has lines: walked with a stack of its own.
struct Frame {
    protocol::NodeId node;
    std::size_t children = 0; // how many it has
    std::size_t next = 0;     // the next child to visit
    std::size_t pathEnd = 0;  // where the path down to it ends in the path text
};

// A threshold and not a limit: the size is tested after text has been added, so a piece can be
// somewhat larger.
constexpr std::size_t chunk = std::size_t(1) << 16;

// Tab separates the names of a path, so a tab inside a name becomes \t, and a backslash is doubled
// to keep the two apart. Testing single bytes is enough, as UTF-8 uses neither value inside a
// longer character.
void appendEscaped(std::string& out, std::string_view cp1251Name)
{
    const std::string name = cp1251::toUtf8(cp1251Name);
    for (const char c : name) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
}

void appendJsonString(std::string& out, std::string_view cp1251Name)
{
    const std::string name = cp1251::toUtf8(cp1251Name);
    out += '"';
    for (const char c : name) {
        // Where char is signed, the bytes of non-ASCII letters are negative and would pass the
        // test for control characters below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(u));
            out += esc;
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

// A top node A with the children B and C gives two lines, A tab B and A tab C. A top node without
// children is a line of its own.
void appendTreeLeaves(std::string& out, const protocol::AddressTree& tree, const std::function<void()>& drain)
{
    // The path down to the node in hand, each name escaped once however many leaves
    // are below it.
    std::string path;
    std::vector<Frame> stack;
    const auto enter = [&](protocol::NodeId node) {
        if (!stack.empty())
            path += '\t';
        appendEscaped(path, tree.text(node));
        // The path's length is taken after the name is added, so cutting back to it keeps this
        // node and drops what is below.
        stack.push_back({node, tree.childCount(node), 0, path.size()});
    };
    const std::size_t tops = tree.childCount(protocol::noNode);
    for (std::size_t top = 0; top < tops; ++top) {
        path.clear();
        enter(tree.child(protocol::noNode, top));
        while (!stack.empty()) {
            Frame& f = stack.back();
            // A leaf is printed and, having no child left to visit, popped in the same pass.
            if (f.children == 0) {
                out += path;
                out += '\n';
                if (out.size() >= chunk)
                    drain();
            }
            if (f.next == f.children) {
                stack.pop_back();
                // Back to the parent's path: from A tab B, with A ending at 1, only A is left. The
                // separator goes with the child.
                path.resize(stack.empty() ? 0 : stack.back().pathEnd);
                continue;
            }
            // The child is looked up and the counter advanced before enter pushes a frame, which
            // may move the stack and leave f dangling.
            enter(tree.child(f.node, f.next++));
        }
    }
}

// Each node becomes an object with its name and its children, a leaf having an empty array. An
// empty tree gives [] and a line feed.
void appendTreeJson(std::string& out, const protocol::AddressTree& tree, const std::function<void()>& drain)
{
    std::vector<Frame> path;
    out += '[';
    const std::size_t tops = tree.childCount(protocol::noNode);
    for (std::size_t top = 0; top < tops; ++top) {
        if (top)
            out += ", ";
        const protocol::NodeId region = tree.child(protocol::noNode, top);
        path.push_back({region, tree.childCount(region)});
        out += "{\"name\": ";
        appendJsonString(out, tree.text(path.back().node));
        out += ", \"children\": [";
        while (!path.empty()) {
            Frame& f = path.back();
            // A piece may end in the middle of an object, so the output is whole JSON only once
            // the last piece is written.
            if (out.size() >= chunk)
                drain();
            if (f.next == f.children) {
                // Closes the array and the object that were opened when this node was pushed.
                out += "]}";
                path.pop_back();
                continue;
            }
            if (f.next)
                out += ", ";
            // Taken before the push, after which f may no longer be valid.
            const protocol::NodeId child = tree.child(f.node, f.next++);
            path.push_back({child, tree.childCount(child)});
            out += "{\"name\": ";
            appendJsonString(out, tree.text(child));
            out += ", \"children\": [";
        }
    }
    out += "]\n";
}

} // namespace query
