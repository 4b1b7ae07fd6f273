/*
 * Brings up the demo servers that the sections share and puts them in a steady state before
 * anything is timed. They are all constructed first and only then waited for, so their start-up
 * overlaps. Warm-up requests follow, and the houses servers' trees supply the names for their
 * requests.
 */
#include "BareClient.h"
#include "Reference.h"
#include "Run.h"

#include <stdexcept>
#include <vector>

namespace bench {

std::unique_ptr<Servers> startServers(const QString& program)
{
    using support::DemoServer;
    const auto on = [](QStringList arguments) { return QStringList{"--listen", "127.0.0.1"} + arguments; };
    // The first directory has 85 x 1,800 x 10 = 1,530,000 streets, the second a tenth of that. The
    // houses requests stay empty until the trees have been read below.
    auto s = std::unique_ptr<Servers>(new Servers{{on({"--generate", "85,1800,10,20"}), program},
                                                  {on({"--generate", "85,180,10,20"}), program},
                                                  {{on({"--generate", "1,1,1,100000"}), program}, {}},
                                                  {{on({"--generate", "1,1,1,1000000"}), program}, {}},
                                                  {on({"--generate", "1,3,2,20"}), program}});
    for (DemoServer* d : {&s->big, &s->tenth, &s->street.server, &s->millionStreet.server, &s->small})
        d->waitReady();

    // The servers build the list answer once and keep it: a first request each,
    // untimed. The houses request names the one street of the houses server.
    for (DemoServer* d : {&s->big, &s->tenth, &s->small})
        BareClient(d->port()).exchange(listRequest);
    for (StreetServer* street : {&s->street, &s->millionStreet}) {
        const Received list = BareClient(street->server.port()).exchange(listRequest);
        const std::vector<TreeNode> nodes = splitTree(list.bytes);
        if (nodes.size() != 3)
            throw std::runtime_error("a houses server's tree is not one region, settlement and street");
        street->housesRequest = "124\r\nrcth\r\n";
        // With exactly three nodes, parents before children, the names follow in the order the
        // request needs: region, settlement, street.
        for (const TreeNode& n : nodes)
            street->housesRequest.append(n.text).append("\r\n");
    }
    return s;
}

} // namespace bench
