#pragma once
// The main window's panes and lists fitted to the screen, and their sizes kept
// in the layout settings.
//
// The side panes run the window's full height, so the tracker list keeps its
// rows on a low screen; the output pane sits under the map. The map, the
// central widget, takes what the panes leave.
//
// Thread contract: window thread only.
#include <QString>

class QMainWindow;
class QSettings;
class QTableView;

namespace norvane::app {

// A list column never starts wider than this, whatever its heading.
inline constexpr int kMaxStartColumnWidth = 220;
// The panes' share of the window when no sizes are stored.
inline constexpr double kSidePaneShare = 0.2;
inline constexpr double kBottomPaneShare = 0.25;
inline constexpr int kMaxStartSidePaneWidth = 340;
inline constexpr int kMaxStartBottomPaneHeight = 300;

// Corners and nesting; called once the docks are added.
void ArrangeDocks(QMainWindow& window);
// Gives the panes their share of the window's present size (first start, or a tester's).
void FitDocksToWindow(QMainWindow& window);
// Column widths that show each heading whole, never beyond kMaxStartColumnWidth; the user may resize.
void FitColumnsToHeadings(QTableView& view);

// Geometry, docks with their sizes, and the widths of every named list's columns.
// Restore resizes a window without stored geometry to fit its screen.
void SaveWindowLayout(const QMainWindow& window, QSettings& layout);
void RestoreWindowLayout(QMainWindow& window, QSettings& layout);

}  // namespace norvane::app
