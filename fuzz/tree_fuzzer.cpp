// The tree loader on arbitrary text: the whole input, a slice of it chosen by its
// first two bytes, and the input read as an "RCT" answer, each against the plain
// reference loader, with the tree's own links checked against each other. The same
// text read as an "RCTH" answer gives the houses the plain deletions leave.
#include "FuzzCheck.h"

#include <cstdint>

using namespace protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    fuzz::checkTree(loadTree(text), fuzz::refLoad(text));

    if (size >= 2) {
        const std::size_t from = size * data[0] / 256;
        const std::size_t to = from + (size - from) * data[1] / 255;
        fuzz::checkTree(loadTree(text, from, to), fuzz::refLoad(std::string_view(text).substr(from, to - from)));
    }

    fuzz::checkHouses(text);

    std::optional<TreeLoad> load;
    fuzz::RefTree ref;
    const std::string error = fuzz::errorOf([&] { load = parseRCT(text); });
    FUZZ_CHECK(error == fuzz::errorOf([&] { ref = fuzz::refRCT(text); }));
    if (load) {
        fuzz::checkTree(*load, ref);
        // An edited node shows its new text; the others keep theirs.
        if (!load->tree.empty()) {
            const NodeId node = static_cast<NodeId>(data[0] % load->tree.size());
            load->tree.setText(node, "edited");
            FUZZ_CHECK(load->tree.text(node) == "edited");
            if (node > 0)
                FUZZ_CHECK(load->tree.text(0) == ref.nodes[0].text);
        }
    }
    return 0;
}
