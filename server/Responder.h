#pragma once
// The answer to each request, as the Windows-1251 bytes to write, every line ending
// in CR LF. Holds no connection state, so every client shares one.
#include "Directory.h"
#include "RequestReader.h"

#include <QByteArray>

#include <string>

namespace demo {

class Responder {
public:
    explicit Responder(Directory directory);

    const Directory& directory() const { return directory_; }

    // The answer to the request. A request the server cannot serve is answered in a
    // form the client shows, and *complaint is set to a UTF-8 line for the log
    // (otherwise it is cleared): a route between addresses it does not know gets a
    // "ROUTE" answer of 4 lines, not 12 (the identifier, "ROUTE", a reason in Russian,
    // the identifier), which the client shows as an error; the houses of a street it
    // does not know, an "RCTH" answer with the three names and no house; an unknown
    // command, an "ERROR" answer laid out as the route's.
    QByteArray answer(const Request& request, std::string* complaint);

private:
    QByteArray failure(const std::string& id, std::string_view keyword, std::string_view reason, std::string* complaint,
                       std::string_view detail);

    Directory directory_;
    // The tree answer is megabytes: it is rendered once per identifier and then
    // shared, so a request costs one reference to ready bytes.
    std::string rctId_;
    QByteArray rctAnswer_;
};

} // namespace demo
