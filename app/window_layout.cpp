/*
 * Sizes the main window's docks and table columns, and saves and restores those sizes through
 * QSettings. Restoring tries the stored bytes first; where Qt rejects the geometry or the dock
 * state, as on a first start with nothing stored, it falls back to computed sizes. Column widths
 * are stored under each view's object name, so renaming a view loses its saved widths.
 */
#include "app/window_layout.h"

#include <algorithm>

#include <QDockWidget>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTableView>

namespace norvane::app {
namespace {

const QSize kPreferredStartSize(1280, 800);
const char* const kGeometryKey = "geometry";
const char* const kStateKey = "windowState";
const char* const kColumnsKeyPrefix = "columns/";

// Views without an object name are left out: they would share the bare "columns/" key and
// overwrite one another.
QList<QTableView*> NamedLists(const QMainWindow& window) {
  QList<QTableView*> named;
  for (QTableView* view : window.findChildren<QTableView*>())
    if (!view->objectName().isEmpty()) named.append(view);
  return named;
}

QString ColumnsKey(const QTableView& view) { return QString::fromLatin1(kColumnsKeyPrefix) + view.objectName(); }

int Share(int whole, double share, int minimum, int maximum) {
  // A side pane in a window 1280 wide gets 1280 * 0.2 = 256; at 1920 the 384 is cut to 340. The
  // inner max keeps std::clamp's rule that the low bound must not exceed the high one: a pane that
  // needs 400 gets 400.
  return std::clamp(static_cast<int>(whole * share), minimum, std::max(minimum, maximum));
}

}  // namespace

void ArrangeDocks(QMainWindow& window) {
  window.setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
  window.setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  window.setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
  window.setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
}

void FitDocksToWindow(QMainWindow& window) {
  QList<QDockWidget*> sides;
  QList<int> widths;
  QList<QDockWidget*> bottoms;
  QList<int> heights;
  for (QDockWidget* dock : window.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
    // A floating or hidden dock takes no room in the window, so it gets no share.
    if (dock->isFloating() || dock->isHidden()) continue;
    const QSize minimum = dock->minimumSizeHint();
    switch (window.dockWidgetArea(dock)) {
      case Qt::LeftDockWidgetArea:
      case Qt::RightDockWidgetArea:
        sides.append(dock);
        widths.append(Share(window.width(), kSidePaneShare, minimum.width(), kMaxStartSidePaneWidth));
        break;
      case Qt::TopDockWidgetArea:
      case Qt::BottomDockWidgetArea:
        bottoms.append(dock);
        heights.append(Share(window.height(), kBottomPaneShare, minimum.height(), kMaxStartBottomPaneHeight));
        break;
      default:
        break;
    }
  }
  window.resizeDocks(sides, widths, Qt::Horizontal);
  window.resizeDocks(bottoms, heights, Qt::Vertical);
}

void FitColumnsToHeadings(QTableView& view) {
  QHeaderView* header = view.horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  for (int column = 0; column < header->count(); ++column) {
    // Takes the wider of present width and heading: 80 against 130 gives 130, while 300 is cut to
    // 220 below.
    const int fitting = std::max(view.columnWidth(column), header->sectionSizeHint(column));
    view.setColumnWidth(column, std::min(fitting, kMaxStartColumnWidth));
  }
}

void SaveWindowLayout(const QMainWindow& window, QSettings& layout) {
  layout.setValue(QString::fromLatin1(kGeometryKey), window.saveGeometry());
  layout.setValue(QString::fromLatin1(kStateKey), window.saveState());
  for (const QTableView* view : NamedLists(window))
    layout.setValue(ColumnsKey(*view), view->horizontalHeader()->saveState());
}

void RestoreWindowLayout(QMainWindow& window, QSettings& layout) {
  // With nothing stored the byte array is empty, the header refuses it and keeps its present
  // widths.
  for (QTableView* view : NamedLists(window))
    view->horizontalHeader()->restoreState(layout.value(ColumnsKey(*view)).toByteArray());
  if (!window.restoreGeometry(layout.value(QString::fromLatin1(kGeometryKey)).toByteArray())) {
    const QScreen* screen = window.screen();
    window.resize(screen ? kPreferredStartSize.boundedTo(screen->availableGeometry().size()) : kPreferredStartSize);
  }
  // Comes after the geometry, because the fallback computes the panes' shares from the width and
  // height set above.
  if (!window.restoreState(layout.value(QString::fromLatin1(kStateKey)).toByteArray())) FitDocksToWindow(window);
}

}  // namespace norvane::app
