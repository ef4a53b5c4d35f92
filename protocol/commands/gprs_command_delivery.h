#pragma once
// GPRS command delivery as the command dialogs reach it: the report intake's
// SendGprsCommand (send now or queue by link state, line feed for a KV-310),
// and the "Disconnect tracker" plan applied to a tracker record.
//
// Thread contract: main window's thread; the record is changed only inside
// TrackerRegistry::UpdateByImei, under the registry's lock, which the GPRS
// business workers take too.
#include <string>

#include "protocol/commands/command_context.h"
#include "protocol/commands/disconnect_tracker.h"
#include "protocol/intake/report_intake.h"
#include "store/tracker_record.h"
#include "store/tracker_registry.h"

namespace norvane::commands {

class IntakeGprsCommandSender : public GprsCommandSender {
 public:
  explicit IntakeGprsCommandSender(ReportIntake& intake) : intake_(intake) {}
  void SendGprsCommand(const std::string& imei, const std::string& text, int mode) override {
    intake_.SendGprsCommand(imei, text, mode);
  }

 private:
  ReportIntake& intake_;
};

// Applies `plan` to `record` (call inside UpdateByImei) and returns the
// connection the plan's text must be written on now, without a line feed;
// 0 when nothing is to be written.
TrackerConnectionId ApplyDisconnectPlan(TrackerRecord& record, const DisconnectPlan& plan);

// "Disconnect tracker": applies `plan` to the tracker with `imei` and writes
// its text on the tracker's connection when the plan says so.
void DisconnectTracker(TrackerRegistry& registry, ReportIntake& intake, const std::string& imei,
                       const DisconnectPlan& plan);

}  // namespace norvane::commands
