/*
 * Builds each setup dialog from a table row that is looked up by its menu text. The row makes the
 * model, the constructor wraps it in a form dialog, and the row's build function then ties form
 * fields to the model's members by address. OK hands the model, tracker and centre settings to
 * PrepareSetupCommand, which yields either the SMS kept in command_ or a message. Model and form
 * therefore have to live together, with the model staying at one address.
 */
#include "app/commands/setup_command_dialogs.h"

#include <QComboBox>
#include <QLineEdit>

#include "operator_models/setup_device_dialogs.h"
#include "operator_models/setup_report_dialogs.h"

namespace norvane::app {
namespace {

using commands::kIntervalSecondsRange;
using commands::kNonNegativeRange;
using commands::kReportCountRange;

// Relies on QString's constructor from const char*, which reads UTF-8 and is absent when
// QT_NO_CAST_FROM_ASCII is defined.
template <size_t N>
std::vector<QString> Entries(const std::array<const char*, N>& texts) {
  return {texts.begin(), texts.end()};
}

// enableIndex is a position in kEnableTexts, so the order of those texts decides what a choice
// means.
void BuildReturnNumber(commands::ReturnNumberDialogModel& m, CommandFormDialog& d) {
  d.AddList(QStringLiteral("Enable or disalbe SMS default return phone number : "),
            Entries(commands::ReturnNumberDialogModel::kEnableTexts), &m.enableIndex);
  d.AddText(QStringLiteral("Default return phone number  :"), &m.defaultNumber);
}

void BuildFixingTime(commands::FixingTimeDialogModel& m, CommandFormDialog& d) {
  d.AddNumber(QStringLiteral("Maxinmum GPS fixing time :"), QStringLiteral("(Min)"), &m.minutes, kNonNegativeRange);
}

// Which rows can be edited depends on the chosen mode. The lambda holds a reference to the model
// and pointers to the inputs, and using the form as connection context ends the connection when
// the form goes away.
void BuildReportMode(commands::ReportModeDialogModel& m, CommandFormDialog& d) {
  using Model = commands::ReportModeDialogModel;
  QComboBox* mode = d.AddList(QStringLiteral("Default report mode:"), Entries(Model::kModeTexts), &m.modeIndex);
  QComboBox* format = d.AddList(QStringLiteral("Report format :"), Entries(Model::kFormatTexts), &m.formatIndex);
  QLineEdit* number = d.AddText(QStringLiteral("Default return phone number: "), &m.defaultNumber);
  QLineEdit* interval = d.AddNumber(QStringLiteral("Report interval :"), QStringLiteral("(Sec)"), &m.intervalSeconds,
                                    kIntervalSecondsRange);
  QLineEdit* count = d.AddNumber(QStringLiteral("Number of reports :"), QString(), &m.reportCount, kReportCountRange);
  // The model says which fields a mode uses; a copy asks it without touching the stored choice.
  auto update = [&m, format, number, interval, count](int index) {
    Model probe = m;
    // The index comes from the signal, so the answer does not depend on whether m.modeIndex has
    // been updated yet.
    probe.modeIndex = index;
    const commands::ReportModeFieldStates used = probe.EnabledFields();
    CommandFormDialog::SetRowEnabled(format, used.reportFormat);
    CommandFormDialog::SetRowEnabled(number, used.defaultNumber);
    CommandFormDialog::SetRowEnabled(interval, used.interval);
    CommandFormDialog::SetRowEnabled(count, used.reportCount);
  };
  QObject::connect(mode, &QComboBox::currentIndexChanged, &d, update);
  // No signal comes for the mode the list opens with, so the rows are set once by hand.
  update(mode->currentIndex());
}

// The three numbers are plain text here; nothing is checked until OK.
void BuildSos(commands::SosNumberDialogModel& m, CommandFormDialog& d) {
  d.AddText(QStringLiteral("SOS 1 :"), &m.sos1);
  d.AddText(QStringLiteral("SOS 2 :"), &m.sos2);
  d.AddText(QStringLiteral("SOS 3 :"), &m.sos3);
}

// Both power modes share one model layout and differ in labels and units. firstValue is not
// converted: a typed 2 means two hours when sleeping and two seconds when parking. The flag must
// therefore agree with the mode the model was made with.
void BuildPowerMode(commands::PowerModeDialogModel& m, bool sleeping, CommandFormDialog& d) {
  if (sleeping) {
    d.AddNumber(QStringLiteral("Regular report interval :"), QStringLiteral("(Hour)"), &m.firstValue, kNonNegativeRange);
    d.AddNumber(QStringLiteral("Alarm report interval :"), QStringLiteral("(Sec)"), &m.intervalSeconds, kNonNegativeRange);
  } else {
    d.AddNumber(QStringLiteral("Activation time :"), QStringLiteral("(Sec)"), &m.firstValue, kNonNegativeRange);
    d.AddNumber(QStringLiteral("Report interval :"), QStringLiteral("(Sec)"), &m.intervalSeconds, kNonNegativeRange);
  }
  d.AddNumber(QStringLiteral("Number of reports :"), QString(), &m.reportCount, kNonNegativeRange);
  d.AddText(QStringLiteral("Sensitivity :"), &m.sensitivity);
  d.AddText(QStringLiteral("Return number :"), &m.returnNumber);
}

// All the fields are text, the port included, so the form applies no number range to them.
void BuildGprsSetting(commands::GprsSettingDialogModel& m, CommandFormDialog& d) {
  d.AddText(QStringLiteral("Port :"), &m.fields.port);
  d.AddText(QStringLiteral("APN :"), &m.fields.apn);
  d.AddText(QStringLiteral("User name :"), &m.fields.userName);
  // The password is readable while it is being typed and masked afterwards.
  d.AddText(QStringLiteral("User password :"), &m.fields.password)->setEchoMode(QLineEdit::PasswordEchoOnEdit);
  d.AddText(QStringLiteral("DNS1 :"), &m.fields.dns1);
  d.AddText(QStringLiteral("DNS2 :"), &m.fields.dns2);
  d.AddText(QStringLiteral("GPRS Server IP address or Domain name:"), &m.fields.server);
}

// One menu entry: the dialog's own name, its model and how its fields are laid out.
struct SetupEntry {
  // Compared with the chosen menu text character by character, so a change here has to be made in
  // the menu as well.
  const char* menuEntry;
  const char* dialogName;
  // Receives the tracker so that a model can open on stored values; most rows ignore it.
  std::function<std::unique_ptr<commands::SetupDialogModel>(const commands::CommandTarget&)> makeModel;
  // Takes the base type and casts down, so it must be paired with a makeModel that creates that
  // same type.
  std::function<void(commands::SetupDialogModel&, CommandFormDialog&)> build;
};

// For models that need neither the tracker nor a constructor argument. One Model parameter drives
// both the creation and the cast, so the two cannot disagree.
template <typename Model, typename Build>
SetupEntry Entry(const char* menuEntry, const char* dialogName, Build build) {
  return {menuEntry, dialogName, [](const commands::CommandTarget&) { return std::make_unique<Model>(); },
          [build](commands::SetupDialogModel& m, CommandFormDialog& d) { build(static_cast<Model&>(m), d); }};
}

// Built on the first call and shared from then on. The rows written out in full need something
// Entry cannot give them: values from the tracker, or a power mode for both model and form.
const std::vector<SetupEntry>& SetupEntries() {
  using namespace commands;
  static const std::vector<SetupEntry> entries = {
      {"SMS Return Number Setting", "Return phone number",
       // Opens on the tracker's stored return number, which is what OK would keep.
       [](const CommandTarget& target) {
         auto model = std::make_unique<ReturnNumberDialogModel>();
         // Any nonzero value becomes 1, so a stored 3 still selects a valid entry.
         model->enableIndex = target.enableDefault != 0 ? 1 : 0;
         model->defaultNumber = target.defaultNumber;
         return model;
       },
       [](SetupDialogModel& m, CommandFormDialog& d) { BuildReturnNumber(static_cast<ReturnNumberDialogModel&>(m), d); }},
      Entry<FixingTimeDialogModel>("Maximum GPS fixing time", "Setup GPS fixing time", BuildFixingTime),
      Entry<ReportModeDialogModel>("Default Report Mode Setting", "Setup report mode", BuildReportMode),
      Entry<SosNumberDialogModel>("SOS Number Setting", "SOS number setup", BuildSos),
      {"Parking mode Setting", "Parking mode setting(KV-310)",
       [](const CommandTarget&) { return std::make_unique<PowerModeDialogModel>(PowerModeDialogModel::kParking); },
       [](SetupDialogModel& m, CommandFormDialog& d) { BuildPowerMode(static_cast<PowerModeDialogModel&>(m), false, d); }},
      {"Sleeping mode Setting", "Sleeping mode setting(KV-310)",
       [](const CommandTarget&) { return std::make_unique<PowerModeDialogModel>(PowerModeDialogModel::kSleeping); },
       [](SetupDialogModel& m, CommandFormDialog& d) { BuildPowerMode(static_cast<PowerModeDialogModel&>(m), true, d); }},
      Entry<GprsSettingDialogModel>("GPRS Setting", "GPRS Setting(KV310)", BuildGprsSetting),
  };
  return entries;
}

}  // namespace

// Gives null when no row has exactly this text, so the caller has to test the result.
std::unique_ptr<SetupCommandDialog> SetupCommandDialog::ForMenuEntry(const std::string& entry,
                                                                     const commands::CommandTarget& target,
                                                                     const commands::CentreSettings& centre,
                                                                     UserNotices& notices, QWidget* parent) {
  for (const SetupEntry& setup : SetupEntries()) {
    if (entry != setup.menuEntry) continue;
    std::unique_ptr<SetupCommandDialog> run(new SetupCommandDialog(setup.makeModel(target), target, centre, notices, parent));
    run->dialog_->setObjectName(QString::fromLatin1(setup.dialogName));
    // Runs after construction because it needs both the form and the model in place. The fields
    // point into the model held by the returned object.
    setup.build(*run->model_, *run->dialog_);
    return run;
  }
  return nullptr;
}

// The title is asked of model_, not of the moved-from parameter, so model_ must be declared ahead
// of dialog_ in the class.
SetupCommandDialog::SetupCommandDialog(std::unique_ptr<commands::SetupDialogModel> model,
                                       const commands::CommandTarget& target, const commands::CentreSettings& centre,
                                       UserNotices& notices, QWidget* parent)
    : model_(std::move(model)),
      target_(target),
      centre_(centre),
      dialog_(std::make_unique<CommandFormDialog>(QString::fromStdString(model_->Title(target.name)), notices, parent)) {
  dialog_->SetCheck([this]() -> std::optional<std::string> {
    commands::SmsCommandResult result = commands::PrepareSetupCommand(*model_, target_, centre_);
    // Each OK replaces the stored command, so a refused attempt also removes an earlier one.
    command_ = result.command;
    if (command_) return std::nullopt;
    return result.message;
  });
  // Cancelling must not leave a command that the caller would take for an accepted one.
  QObject::connect(dialog_.get(), &QDialog::rejected, dialog_.get(), [this] { command_.reset(); });
}

}  // namespace norvane::app
