#pragma once
// "Customize..." of the toolbar: the user ticks which of the window's menu
// commands the toolbar shows. The toolbar keeps the commands in menu order.
//
// Thread contract: window thread only.
#include <QDialog>
#include <QList>

class QAction;
class QListWidget;

namespace norvane::app {

class ToolbarCustomizeDialog : public QDialog {
  Q_OBJECT
 public:
  // `commands`: every command that may go on the toolbar, in menu order;
  // `shown`: those on it now.
  ToolbarCustomizeDialog(const QList<QAction*>& commands, const QList<QAction*>& shown, QWidget* parent = nullptr);

  // The ticked commands, in the order of `commands`.
  QList<QAction*> chosen() const;
  QListWidget* list() const { return list_; }

 private:
  QList<QAction*> commands_;
  QListWidget* list_;
};

}  // namespace norvane::app
