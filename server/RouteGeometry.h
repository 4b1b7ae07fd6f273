#pragma once
// How far a route is: the demo server's one piece of geography beside where a house
// stands (Directory::locate).
#include "Directory.h"

#include <string>

namespace demo {

// The road length between two points: the great-circle distance times a road factor,
// in kilometres with one decimal, as Windows-1251 text such as "12.4 км".
std::string routeLength(GeoPoint from, GeoPoint to);

} // namespace demo
