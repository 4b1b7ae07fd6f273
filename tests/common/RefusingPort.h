#pragma once
// A port of the loopback addresses on which nobody listens, for the tests of a refused
// connection.
#include "BoundSocket.h"

#include <cstdint>
#include <string>

namespace testsupport {

// Bound, so that no one else takes the port while the test runs, but never listening,
// so that every connection to it is refused. A port that was listened on and closed
// again could be taken by anyone meanwhile. It is held on ::1 too where that can be
// bound, so that "localhost" is refused on every address it may resolve to.
class RefusingPort {
public:
    bool valid() const { return v4_.port() != 0; }
    // 0 when no port could be bound.
    std::uint16_t number() const { return v4_.port(); }
    std::string port() const { return std::to_string(v4_.port()); }

private:
    BoundSocket v4_{BoundSocket::Family::v4};
    // Where v4_ has no port this holds one of its own, which does no harm.
    BoundSocket v6_{BoundSocket::Family::v6, v4_.port()};
};

} // namespace testsupport
