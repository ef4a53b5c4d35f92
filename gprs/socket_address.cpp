/*
 * Turns raw socket address bytes into dotted IPv4 text, or a fixed message for other input.
 */
#include "gprs/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace norvane::gprs {

std::string SocketAddressText(const void* address, size_t length) {
  sockaddr_in in{};
  // Copying avoids a cast of possibly unaligned bytes; short input is refused below.
  if (length >= sizeof in) std::memcpy(&in, address, sizeof in);
  if (length < sizeof in || in.sin_family != AF_INET) return "CSocketAddress() - TODO - we only handle AF_INET address at present";
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
  return text;
}

}  // namespace norvane::gprs
