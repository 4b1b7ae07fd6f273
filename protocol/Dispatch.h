#pragma once
// A complete answer made, once, into the value of its kind: the tree, the houses, the
// route's caption, or nothing to show. Whoever shows an answer and whoever words what
// became of it read the same value, so a new kind of answer is added here and in the
// one place that shows it.
#include "AddressTree.h"
#include "Answers.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace protocol {

// A "ROUTE" answer: what the route length label shows, and of an answer without a
// length what the server said instead.
struct RouteCaption {
    // "Длина маршрута " and line 10, or "Ошибка" (parseROUTE).
    std::string caption;
    // Empty where the caption holds a length; else routeReason() of the answer.
    std::string reason;
};

// An answer the window does not show: an "IMGFRGPS" answer, or one whose keyword line
// names no keyword.
struct NotShown {};

// A visitor of an answer's value made of one lambda a kind.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

struct Answer {
    Keyword keyword = Keyword::None;
    // A tree answer's value holds, beside the nodes loaded, the error of a line too
    // deep where the load stopped there: the nodes before it are shown all the same.
    std::variant<TreeLoad, HouseList, RouteCaption, NotShown> value;
};

// The caption and reason of a "ROUTE" answer, the reason cut to `reasonBytes`: the
// route part of dispatch(), for a reader that has only a view of the answer.
RouteCaption routeCaption(std::string_view answer, std::size_t reasonBytes);

// The value of a complete answer whose keyword line names `keyword` (keywordOf()),
// read by the answer handlers' rules: parseRCT, parseRCTH, parseROUTE. A route
// answer's reason is cut to `reasonBytes`. Throws what those throw, before anything
// of the answer is made: EListError(-1) for a tree answer of 2 lines; EListError(0)
// for a houses answer of fewer than 5 lines, EListError(-1) for one of 5; Exception
// for a tree or houses answer over 4 GiB; std::bad_alloc where memory runs out.
Answer dispatch(Keyword keyword, SharedText answer, std::size_t reasonBytes);
// The same for an answer whose keyword is still to be read: throws EListError(1)
// first when the answer has fewer than 2 lines.
Answer dispatch(SharedText answer, std::size_t reasonBytes);

} // namespace protocol
