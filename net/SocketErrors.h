#pragma once
// The connection's errors in the words its handlers and the operator see: a system
// call's failure, and a socket that could not be made.
#include "net/ClientSocket.h"

#include <string>

namespace net {

// "Windows socket error / Ошибка сокета Windows: %s (%d), on API ''%s''"
std::string socketErrorText(const std::string& description, int code, const char* api);
// A system call's failure with the system's own description of its code.
ESocketError systemError(int code, const char* api);
ESocketError cantCreateSocket();

} // namespace net
