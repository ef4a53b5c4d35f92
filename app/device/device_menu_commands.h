#pragma once
// The device commands of the main window's "Management" menu: "KV-310 Setup",
// "KV-220 Setup", "Update KV-310 Firmware" and "KV-310 EPO Upload", each a
// modal dialog over the program's settings and tracker registry.
//
// Thread contract: window thread only.
#include "app/device/sheet_fields.h"
#include "device/device_configuration.h"
#include "settings/settings.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"

class QWidget;

namespace norvane::app {

class UserNotices;

// The country list for the sheets' "Select Country/Area code"; empty when the
// database cannot be read (the dialog then offers no rows).
CountryList CountriesOf(PositionLog& log);

// Runs the tracker setup dialog of `model`. True when a tracker was set up
// and registered, so the caller refreshes its tracker views.
bool RunTrackerUsbSetup(device::TrackerModel model, Settings& settings, TrackerRegistry& registry,
                        UserNotices& notices, CountryList countries, QWidget* parent);
void RunFirmwareUpdate(Settings& settings, TrackerRegistry& registry, UserNotices& notices, QWidget* parent);
void RunEpoUpload(Settings& settings, UserNotices& notices, QWidget* parent);

}  // namespace norvane::app
