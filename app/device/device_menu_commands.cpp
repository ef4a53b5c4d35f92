/*
 * Builds what each device dialog needs, runs it modally and drops it all on return. The setup and
 * firmware commands get a tracker directory over a connection pool made for that one run; the EPO
 * upload needs neither. CountriesOf reads nothing by itself: the log is asked when the returned
 * function is called.
 */
#include "app/device/device_menu_commands.h"

#include "app/device/epo_upload_dialog.h"
#include "app/device/firmware_update_dialog.h"
#include "app/device/tracker_usb_setup_dialog.h"
#include "device/registry_tracker_directory.h"
#include "store/cg_odbc_ex.h"
#include "store/connection_pool.h"

namespace norvane::app {

// The function holds a reference, so log must outlive it. Only CGOdbcEx becomes an empty list;
// other exceptions pass through.
CountryList CountriesOf(PositionLog& log) {
  return [&log] {
    try {
      return log.Countries();
    } catch (const CGOdbcEx&) {
      return std::vector<Country>{};
    }
  };
}

bool RunTrackerUsbSetup(device::TrackerModel model, Settings& settings, TrackerRegistry& registry,
                        UserNotices& notices, CountryList countries, QWidget* parent) {
  // The registry entry replaces rows of the same IMEI through its own
  // connections, as every piece of database work does.
  ConnectionPool pool{DataSource{}};
  // Locals are destroyed in reverse order, so the dialog goes before the directory and the pool
  // beneath it.
  device::RegistryTrackerDirectory directory(registry, pool);
  TrackerUsbSetupDialog dialog(model, ProgramDeviceEnvironment(settings, notices), directory, std::move(countries),
                               parent);
  return dialog.exec() == QDialog::Accepted;
}

void RunFirmwareUpdate(Settings& settings, TrackerRegistry& registry, UserNotices& notices, QWidget* parent) {
  ConnectionPool pool{DataSource{}};
  device::RegistryTrackerDirectory directory(registry, pool);
  FirmwareUpdateDialog dialog(ProgramDeviceEnvironment(settings, notices), directory, parent);
  dialog.exec();
}

void RunEpoUpload(Settings& settings, UserNotices& notices, QWidget* parent) {
  EpoUploadDialog dialog(ProgramDeviceEnvironment(settings, notices), parent);
  dialog.exec();
}

}  // namespace norvane::app
