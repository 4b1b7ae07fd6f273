#pragma once
// The words for the connection's latest event: the status label's tooltip and
// accessible description, which say why a connection failed even when the caption
// stays the same.
#include "net/ClientSocket.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace connectionstatus {

// One sentence in Russian with the host (Windows-1251, as the connection holds it)
// and the port, for each kind of event; a failure of any other kind names its code.
// The host is cut to hostMax characters (cp1251::decodeBounded).
QString describe(const net::TConnectionProgress& progress, std::size_t hostMax = SIZE_MAX);

} // namespace connectionstatus
