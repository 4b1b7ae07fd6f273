#pragma once
// Errors of the client. Every message is Windows-1251 bytes, like all text on the
// wire, so the one place that shows errors decodes them one way.
#include <stdexcept>
#include <string>

namespace protocol {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An index outside 0..count-1 of a line list.
class EListError : public Exception {
public:
    explicit EListError(long long index);
};

// A tree line two or more levels deeper than the line before it.
class ETreeViewError : public Exception {
public:
    using Exception::Exception;
};

} // namespace protocol
