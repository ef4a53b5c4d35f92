#pragma once
// HAProxy in front of several norvane-server nodes, as a site runs it: TCP
// mode, round robin, a node whose port stops answering is taken out within
// about a second, and a connection it refused goes to another node.
// Started on a free loopback port from a configuration in a temporary folder;
// ended by its pid.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace norvane::test {

class LoadBalancer {
 public:
  // Starts HAProxy before the nodes listening on `nodePorts`; started() tells whether it listens.
  explicit LoadBalancer(const std::vector<uint16_t>& nodePorts);
  ~LoadBalancer();
  LoadBalancer(const LoadBalancer&) = delete;
  LoadBalancer& operator=(const LoadBalancer&) = delete;

  bool started() const { return listening_; }
  uint16_t port() const { return port_; }
  // Its configuration and everything it wrote, for a failure message.
  std::string Describe() const;

 private:
  TempDir dir_;
  uint16_t port_;
  pid_t pid_ = -1;
  bool listening_ = false;
};

}  // namespace norvane::test
