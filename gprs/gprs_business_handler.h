#pragma once
// What the business pool hands to the tracker protocol. Implemented by report
// intake; the GPRS service itself never interprets a message.
//
// Thread contract: every call runs on a business worker thread; calls for
// different connections run concurrently.
#include <string_view>

#include "gprs/connection_data.h"
#include "gprs/socket_server.h"

namespace norvane::gprs {

class GprsBusinessHandler {
 public:
  virtual ~GprsBusinessHandler() = default;
  // A new connection; data holds its peer address. Receiving starts after the call.
  virtual void OnConnectionOpened(CSocketServer::Socket& socket, ConnectionData& data) = 0;
  // The connection closed (by the peer or by us); called once per connection,
  // before the connection's handle is closed.
  virtual void OnConnectionClosed(CSocketServer::Socket& socket, ConnectionData& data) = 0;
  // One framed message, exactly as received.
  virtual void OnMessage(CSocketServer::Socket& socket, ConnectionData& data, std::string_view message) = 0;
};

}  // namespace norvane::gprs
