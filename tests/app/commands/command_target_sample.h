#pragma once
// A tracker as the command dialogs see it, for the dialog tests and the
// screenshots: registered in Taiwan, a KV-310 with no link unless told.
#include <string>

#include "operator_models/command_target.h"

namespace norvane::test {

inline commands::CommandTarget SampleTarget(std::string name, std::string imei, int trackerType = kTrackerKv310,
                                            LinkState linkState = LinkState::kIdle, std::string phone = "0912345678") {
  commands::CommandTarget target;
  target.name = std::move(name);
  target.imei = std::move(imei);
  target.prefix = "+886";
  target.phone = std::move(phone);
  target.trackerType = trackerType;
  target.linkState = linkState;
  return target;
}

}  // namespace norvane::test
