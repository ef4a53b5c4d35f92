#pragma once
// Text of a peer address as accept() delivered it: dotted IPv4 without port.
//
// Thread contract: pure function.
#include <cstddef>
#include <string>

namespace norvane::gprs {

std::string SocketAddressText(const void* address, size_t length);

}  // namespace norvane::gprs
