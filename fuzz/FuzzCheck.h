#pragma once
// What every fuzz target shares: a check that stops the run with the failing
// condition, and the plain reference forms of the protocol's rules, written over the
// line list alone so that the fast code in protocol/ is measured against something
// simple enough to be right by inspection.
#include "protocol/AddressTree.h"
#include "protocol/Answers.h"
#include "protocol/Exception.h"
#include "protocol/StringList.h"
#include "protocol/Text.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                              \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz {

// A line list of text, by the list's own rules.
inline protocol::TStringList linesOf(std::string_view text)
{
    protocol::TStringList list;
    list.SetText(text);
    return list;
}

// Trimming, one byte at a time from each end.
inline std::string trimmed(std::string_view text)
{
    std::string s(text);
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.erase(s.begin());
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.pop_back();
    return s;
}

// The message of an error, or "" when the call succeeded.
template <class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const protocol::Exception& e) {
        return e.what();
    }
    return {};
}

// The tree a load should give: each node's level in the tree, text and parent.
struct RefNode {
    std::size_t level;
    std::string text;
    long parent; // -1 at the top
};
struct RefTree {
    std::vector<RefNode> nodes;
    std::optional<std::string> error;
};

// Tree load, straight from its rules: walk up parent links for a shallower line.
inline RefTree refLoad(std::string_view text)
{
    RefTree t;
    const protocol::TStringList lines = linesOf(text);
    for (const std::string& line : lines.lines()) {
        std::size_t indent = 0;
        while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' '))
            ++indent;
        std::string rest = line.substr(indent);
        if (t.nodes.empty()) {
            t.nodes.push_back({0, rest, -1});
            continue;
        }
        const long current = static_cast<long>(t.nodes.size()) - 1;
        const RefNode& cur = t.nodes.back();
        long parent;
        if (indent == cur.level) {
            parent = cur.parent;
        } else if (indent == cur.level + 1) {
            parent = current;
        } else if (indent < cur.level) {
            long a = current;
            while (t.nodes[static_cast<std::size_t>(a)].level != indent)
                a = t.nodes[static_cast<std::size_t>(a)].parent;
            parent = t.nodes[static_cast<std::size_t>(a)].parent;
        } else {
            t.error = "Invalid level (" + std::to_string(indent) + ") for item \"" + rest + "\"";
            break;
        }
        t.nodes.push_back({indent, rest, parent});
    }
    return t;
}

// An "RCT" answer: the deletions, the trim and re-split, then the load.
inline RefTree refRCT(std::string_view answer)
{
    protocol::TStringList l = linesOf(answer);
    l.Delete(0);
    l.Delete(0);
    l.Delete(l.Count() - 1);
    const protocol::TStringList body = linesOf(trimmed(l.Text()));
    return refLoad(body.Text());
}

// The houses of an "RCTH" answer: the deletions, then what is left.
inline std::vector<std::string> refRCTH(std::string_view answer)
{
    protocol::TStringList l = linesOf(answer);
    for (int i = 0; i < 5; ++i)
        l.Delete(0);
    l.Delete(l.Count() - 1);
    return l.lines();
}

// The house list of an answer against the reference, errors included.
inline void checkHouses(std::string_view answer)
{
    std::vector<std::string> houses, ref;
    const std::string error = errorOf([&] {
        const protocol::HouseList list = protocol::parseRCTH(std::string(answer));
        FUZZ_CHECK(list.empty() == (list.size() == 0));
        for (std::size_t i = 0; i < list.size(); ++i)
            houses.emplace_back(list[i]);
    });
    FUZZ_CHECK(error == errorOf([&] { ref = refRCTH(answer); }));
    FUZZ_CHECK(houses == ref);
}

// The loaded tree against the reference, and its own links against each other.
inline void checkTree(const protocol::TreeLoad& load, const RefTree& ref)
{
    using protocol::NodeId;
    using protocol::noNode;
    const protocol::AddressTree& tree = load.tree;

    FUZZ_CHECK(load.error.has_value() == ref.error.has_value());
    if (load.error)
        FUZZ_CHECK(std::string(load.error->what()) == *ref.error);

    FUZZ_CHECK(tree.size() == ref.nodes.size());
    FUZZ_CHECK(tree.empty() == ref.nodes.empty());
    if (!tree.empty())
        FUZZ_CHECK(tree.parent(0) == noNode);

    std::size_t children = tree.childCount(noNode);
    for (NodeId id = 0; id < tree.size(); ++id) {
        const RefNode& r = ref.nodes[id];
        FUZZ_CHECK(tree.text(id) == r.text);
        const NodeId p = tree.parent(id);
        FUZZ_CHECK(r.parent < 0 ? p == noNode : p == static_cast<NodeId>(r.parent));
        if (p != noNode) {
            FUZZ_CHECK(p < id);
            FUZZ_CHECK(ref.nodes[p].level + 1 == r.level);
        } else {
            FUZZ_CHECK(r.level == 0);
        }
        FUZZ_CHECK(tree.row(id) < tree.childCount(p));
        FUZZ_CHECK(tree.child(p, tree.row(id)) == id);
        children += tree.childCount(id);
    }
    // Every node is some parent's child exactly once.
    FUZZ_CHECK(children == tree.size());

    // A depth-first walk over the child links meets the nodes in id order.
    NodeId expected = 0;
    std::vector<std::pair<NodeId, std::size_t>> stack{{noNode, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == tree.childCount(node)) {
            stack.pop_back();
            continue;
        }
        const NodeId c = tree.child(node, next++);
        FUZZ_CHECK(c == expected);
        FUZZ_CHECK(tree.parent(c) == node);
        ++expected;
        stack.emplace_back(c, 0);
    }
    FUZZ_CHECK(expected == tree.size());
}

} // namespace fuzz
