#pragma once
// "Compare with tracker": the keys whose values differ between a
// configuration file and what the setup sheet shows (read from the tracker),
// one row each with both values, every row ticked at first. OK hands back the
// ticked keys, so that only those are taken from the file.
//
// Thread contract: window thread only.
#include <string>
#include <vector>

#include <QDialog>

#include "device/config_text.h"

class QTreeWidget;

namespace norvane::app {

inline constexpr const char* kCompareDialogTitle = "Compare with tracker";

class ConfigCompareDialog : public QDialog {
  Q_OBJECT
 public:
  ConfigCompareDialog(const QString& fileName, std::vector<device::ConfigDifference> differences,
                      QWidget* parent = nullptr);

  // The keys of the ticked rows, in the rows' order.
  std::vector<std::string> TickedKeys() const;

  QTreeWidget* rows() { return rows_; }

 private:
  std::vector<device::ConfigDifference> differences_;
  QTreeWidget* rows_;
};

}  // namespace norvane::app
