/*
 * Builds a tracker's context menu and opens it on a right click in the tree. The click makes the
 * row current, the row gives the IMEI, and the registry gives the record that decides the entries.
 * The chosen entry goes to TrackerCommands through the event queue, carrying the IMEI and not the
 * record.
 */
#include "app/commands/tracker_context_menu.h"

#include <QMenu>
#include <QTreeWidget>

#include "app/commands/tracker_commands.h"
#include "operator_models/tracker_menu.h"

namespace norvane::app {

std::unique_ptr<QMenu> BuildTrackerMenu(const TrackerRecord& tracker,
                                        const std::function<void(const std::string& entry)>& chosen, QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  auto add = [&chosen](QMenu* to, const std::string& entry) {
    QAction* action = to->addAction(QString::fromStdString(entry));
    // `chosen` and `entry` are captured by copy because the action fires after this function has
    // returned, when references to them could dangle.
    QObject::connect(action, &QAction::triggered, to, [chosen, entry] { chosen(entry); });
  };
  for (const auto& entry : commands::TrackerMenuEntries(tracker.trackerType, tracker.link.state)) add(menu.get(), entry);
  const auto setup = commands::SetupTrackerEntries(tracker.trackerType);
  if (!setup.empty()) {
    QMenu* group = menu->addMenu(QString::fromLatin1(commands::kSetupTrackerGroup));
    for (const auto& entry : setup) add(group, entry);
  }
  return menu;
}

void AttachTrackerMenu(QTreeWidget* tree, std::function<std::string()> selectedImei, const TrackerRegistry& registry,
                       TrackerCommands& commands) {
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // With `commands` as context the connection ends when it is destroyed; `registry` is held by
  // reference and must outlive the connection.
  QObject::connect(tree, &QWidget::customContextMenuRequested, &commands,
                   [tree, selectedImei = std::move(selectedImei), &registry, &commands](const QPoint& at) {
                     QTreeWidgetItem* item = tree->itemAt(at);
                     if (item == nullptr) return;
                     // `selectedImei` reads the current item, so the clicked row must become
                     // current first, or the menu could be for another tracker.
                     tree->setCurrentItem(item);
                     const std::string imei = selectedImei();
                     const auto tracker = registry.FindByImei(imei);
                     if (!tracker) return;
                     // The command runs after the menu has closed, with the tracker as it is then.
                     auto menu = BuildTrackerMenu(*tracker, [&commands, imei](const std::string& entry) {
                       QMetaObject::invokeMethod(&commands, [&commands, imei, entry] { commands.Run(entry, imei); },
                                                 Qt::QueuedConnection);
                     }, tree);
                     menu->exec(tree->viewport()->mapToGlobal(at));
                   });
}

}  // namespace norvane::app
