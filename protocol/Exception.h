#pragma once
// Errors of the client. Every message is Windows-1251 bytes, like all text on the
// wire, so the one place that shows errors decodes them one way.
#include <memory>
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

// A tree line two or more levels deeper than the line before it. Its message quotes
// the line, which may be megabytes: built once and held as it was built, where a
// runtime_error would copy it on construction.
class ETreeViewError : public Exception {
public:
    explicit ETreeViewError(std::string message)
        : Exception(std::string()), message_(std::make_shared<const std::string>(std::move(message)))
    {}
    // Copied, never moved: a moved-from error would have no message to show.
    ETreeViewError(const ETreeViewError&) = default;
    ETreeViewError& operator=(const ETreeViewError&) = default;
    const char* what() const noexcept override { return message_->c_str(); }

private:
    std::shared_ptr<const std::string> message_;
};

} // namespace protocol
