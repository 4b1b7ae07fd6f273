/*
 * Turns an answer into its kind's value by handing it to that kind's parser; the overload without
 * a keyword reads the keyword first, then joins the same path.
 */
#include "Dispatch.h"

#include "Text.h"

#include <utility>

namespace protocol {

RouteCaption routeCaption(std::string_view answer, std::size_t reasonBytes)
{
    RouteCaption route{parseROUTE(answer), {}};
    // Only a caption with the length prefix carries a length, so any other gets a reason.
    if (!route.caption.starts_with(texts::routeLengthPrefix))
        route.reason = routeReason(answer, reasonBytes);
    return route;
}

Answer dispatch(Keyword keyword, SharedText answer, std::size_t reasonBytes)
{
    switch (keyword) {
    case Keyword::RCT: return {keyword, parseRCT(std::move(answer))};
    case Keyword::RCTH: return {keyword, parseRCTH(answer)};
    case Keyword::ROUTE: return {keyword, routeCaption(answer, reasonBytes)};
    case Keyword::IMGFRGPS:
    case Keyword::None: break;
    }
    return {keyword, NotShown{}};
}

Answer dispatch(SharedText answer, std::size_t reasonBytes)
{
    const Keyword keyword = keywordOf(answer);
    return dispatch(keyword, std::move(answer), reasonBytes);
}

} // namespace protocol
