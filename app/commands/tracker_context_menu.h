#pragma once
// The context menu of a tracker in the tracker tree: its entries follow the
// tracker's model and GPRS link state (a KV-310 also has the
// "Setup Tracker(Skype)" submenu), and a chosen entry runs on TrackerCommands.
//
// Thread contract: window thread only.
#include <functional>
#include <memory>
#include <string>

#include "store/tracker_record.h"
#include "store/tracker_registry.h"

class QMenu;
class QTreeWidget;
class QWidget;

namespace norvane::app {

class TrackerCommands;

// The menu for `tracker`; `chosen` gets the text of the entry picked.
std::unique_ptr<QMenu> BuildTrackerMenu(const TrackerRecord& tracker,
                                        const std::function<void(const std::string& entry)>& chosen,
                                        QWidget* parent = nullptr);

// Opens the menu of the tracker under the pointer on a right click in `tree`;
// `selectedImei` names the tracker of the current item.
void AttachTrackerMenu(QTreeWidget* tree, std::function<std::string()> selectedImei, const TrackerRegistry& registry,
                       TrackerCommands& commands);

}  // namespace norvane::app
