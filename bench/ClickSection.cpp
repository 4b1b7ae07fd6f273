#include "ClickSection.h"

#include "ClientWindow.h"
#include "Reference.h"
#include "Report.h"

#include "app/AddressTreeModel.h"
#include "app/Unit1.h"
#include "protocol/AddressTree.h"

#include <QTreeView>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {
namespace {

// Streets spread over the tree: from `regions` regions evenly apart, the middle
// settlement's last street.
std::vector<protocol::NodeId> spreadStreets(const protocol::AddressTree& tree, std::size_t regions)
{
    std::vector<protocol::NodeId> streets;
    const std::size_t topLevel = tree.childCount(protocol::noNode);
    for (std::size_t i = 0; i < regions; ++i) {
        const protocol::NodeId region =
            tree.child(protocol::noNode, regions > 1 ? i * (topLevel - 1) / (regions - 1) : 0);
        const std::size_t settlements = tree.childCount(region);
        for (std::size_t j = 0; j < settlements; ++j) {
            // Every settlement of a small region, the middle one of a large one.
            const std::size_t s = settlements > 3 ? settlements / 2 : j;
            const protocol::NodeId settlement = tree.child(region, s);
            const std::size_t n = tree.childCount(settlement);
            for (std::size_t k = n > 2 ? n - 1 : 0; k < n; ++k)
                streets.push_back(tree.child(settlement, k));
            if (settlements > 3)
                break;
        }
    }
    if (streets.empty())
        throw std::runtime_error("no street in the tree");
    return streets;
}

struct Clicks {
    double inSight = 0;  // median, ms
    double scrolled = 0; // median, ms, where selecting the street scrolls the view
};

Clicks clickMedians(quint16 port, std::size_t nodes, std::size_t regions, int clicks)
{
    ClientWindow window(port);
    window.loadTreeUntimed(nodes);
    const std::vector<protocol::NodeId> streets = spreadStreets(window.form().treeModel()->tree(), regions);
    std::vector<double> inSight, scrolled;
    for (int i = 0; i < clicks; ++i) {
        // Every click selects another street than the one before it.
        const std::size_t k = 2 * std::size_t(i);
        inSight.push_back(window.selectAndAsk(streets[k % streets.size()], true));
        // Back to the top, so that the next selection has to scroll to the street.
        window.form().TreeView1->scrollToTop();
        scrolled.push_back(window.selectAndAsk(streets[(k + 1) % streets.size()], false));
    }
    return {median(inSight), median(scrolled)};
}

} // namespace

void clickSection(Run& run)
{
    std::printf("\nA street's houses asked for: setCurrentIndex on TreeView1 + Button3Click until its 20 houses show, "
                "median of %d clicks\n",
                run.options.clicks);
    const quint16 bigPort = run.servers.big.port(), smallPort = run.servers.small.port();
    const std::size_t bigNodes = treeNodes(bigPort);
    const std::size_t smallNodes = treeNodes(smallPort);
    const Clicks big = clickMedians(bigPort, bigNodes, 9, run.options.clicks);
    const Clicks small = clickMedians(smallPort, smallNodes, 1, run.options.clicks);
    const std::string bigName = grouped(bigNodes) + "-node tree", smallName = grouped(smallNodes) + "-node tree";
    std::printf("  %-40s %9.3f ms\n", ("street in sight, " + bigName).c_str(), big.inSight);
    std::printf("  %-40s %9.3f ms\n", ("street in sight, " + smallName).c_str(), small.inSight);
    ratio("click, 1.7M-line tree / ten-line tree", big.inSight / small.inSight, "<=", 2);
    // The ten-line tree fits its view, so there selecting never scrolls.
    std::printf("  %-40s %9.3f ms  (for reference: the view scrolls to the street and repaints)\n",
                ("selection scrolls, " + bigName).c_str(), big.scrolled);
    std::printf("  %-40s %9.3f ms\n", ("selection scrolls, " + smallName).c_str(), small.scrolled);
}

} // namespace bench
