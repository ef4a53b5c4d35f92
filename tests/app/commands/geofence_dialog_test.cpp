// The "Geofence setup" dialog: its lists, labels and titles by mode and type,
// the checks on OK with their messages, the command it builds, and the real
// geofence page in Qt WebEngine: a rectangle or circle drawn on the page (by
// mouse events on the map) comes back through an "app:" navigation into the
// dialog's fields, and a typed fence is drawn three seconds after loading.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/commands/geofence_dialog.h"
#include "app/template_folder.h"
#include "tests/app/commands/command_target_sample.h"
#include "tests/app/recording_notices.h"
#include "tests/support/temp_dir.h"

namespace norvane::app {
namespace {

constexpr int kPageTimeoutMs = 30000;
constexpr int kAnswerTimeoutMs = 10000;
const char* const kImei = "358899001234567";

// Holds the settings and the notice recorder that the dialogs are given. The tests keep their
// dialogs in local variables, so those are destroyed before these members.
class GeofenceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_.tileServer.clear(); }  // never the internet

  // `folder` decides whether there is a page: an empty temporary folder gives a dialog without
  // one, TemplateFolder() the real one. Loading is left to the caller.
  std::unique_ptr<GeofenceDialog> Open(GeofenceMode mode, const std::string& folder) {
    auto dialog = std::make_unique<GeofenceDialog>(mode, test::SampleTarget("Car1", kImei), commands::CentreSettings{"+886", "0223456789", 0},
                                                   settings_, folder, notices_);
    // A fixed size keeps the map large enough for the pixel positions used by Drag.
    dialog->resize(1000, 600);
    dialog->show();
    return dialog;
  }

  // Opens the dialog on the real page and waits for the three-second draw.
  std::unique_ptr<GeofenceDialog> OpenOnPage(GeofenceMode mode, const std::function<void(GeofenceDialog&)>& type = {}) {
    auto dialog = Open(mode, TemplateFolder());
    // Listening starts before LoadPage, so the signal can't slip by between loading and waiting.
    QSignalSpy drawn(dialog.get(), &GeofenceDialog::fenceDrawn);
    // Fields are typed before loading, so they are already filled when the delayed draw reads
    // them. Without `type` the signal is still expected, with no coordinates entered.
    if (type) type(*dialog);
    EXPECT_TRUE(dialog->LoadPage());
    EXPECT_TRUE(drawn.wait(kPageTimeoutMs));
    return dialog;
  }

  // Asks the page for its state and returns the JSON answer as an object. The call is
  // asynchronous, so this runs the event loop until the callback has come. Each call is a fresh
  // reading, which is why the tests poll it.
  QJsonObject PageState(GeofenceDialog& dialog) {
    std::optional<QString> answer;
    bool done = false;
    // The callback writes to local variables by reference, so it must have run before this
    // function returns.
    dialog.bridge().CallForResult(QStringLiteral("NorvaneTestState"), {}, kAnswerTimeoutMs,
                                  [&](std::optional<QString> result) {
                                    answer = std::move(result);
                                    done = true;
                                  });
    // Waits one second longer than the call's own limit, 11000 against 10000 ms, so that a
    // timed-out call can still report back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kAnswerTimeoutMs + 1000));
    EXPECT_TRUE(answer.has_value());
    // A missing answer ends as an empty object, whose members read as false or empty instead of
    // crashing the caller.
    return QJsonDocument::fromJson(answer.value_or(QString()).toUtf8()).object();
  }

  // Drags the mouse across the map from one container point to another, as the operator draws.
  static void Drag(GeofenceDialog& dialog, QPoint from, QPoint to) {
    // The events are made inside the page, with positions counted from the map's upper left
    // corner. A press, two moves and a release are sent; from (150,120) to (300,260) the first
    // move goes to the midpoint (225,190). `buttons:1` marks the left button as held.
    const QString script = QStringLiteral(
        "(function(){var c=document.getElementById('map');var r=c.getBoundingClientRect();"
        "function fire(t,x,y){c.dispatchEvent(new MouseEvent(t,{bubbles:true,cancelable:true,view:window,"
        "clientX:r.left+x,clientY:r.top+y,button:0,buttons:1}));}"
        "fire('mousedown',%1,%2);fire('mousemove',%3,%4);fire('mousemove',%5,%6);fire('mouseup',%5,%6);})()")
                               .arg(from.x()).arg(from.y())
                               .arg((from.x() + to.x()) / 2).arg((from.y() + to.y()) / 2)
                               .arg(to.x()).arg(to.y());
    // Returns before the script has run, so callers have to wait for its effect.
    dialog.webView()->page()->runJavaScript(script);
  }

  Settings settings_;
  test::RecordingNotices notices_;
};

TEST_F(GeofenceDialogTest, ListsTitlesAndLabelsFollowModeAndType) {
  // An empty folder is enough here, because lists, titles and labels don't depend on the page.
  test::TempDir empty;
  auto sms = Open(GeofenceMode::kSms, empty.path().string());
  EXPECT_EQ(sms->windowTitle(), "SMS Geofence setup :  Car1");
  EXPECT_EQ(sms->typeList()->currentText(), "Rectangle");
  EXPECT_EQ(sms->alarmList()->currentText(), "In Geofence");
  EXPECT_EQ(sms->formatList()->currentText(), "1 - NMEA format");
  EXPECT_TRUE(sms->formatList()->isEnabled());
  EXPECT_EQ(sms->firstPointLabel()->text(), "UpperLeft :(Lon : Lat)");
  EXPECT_EQ(sms->secondPointLabel()->text(), "BottomRight:(Lon : Lat)");
  // isVisible() is also false for a child of a hidden window. Open shows the dialog, so this
  // reflects the label itself, as the later check for true confirms.
  EXPECT_FALSE(sms->unitLabel()->isVisible());

  sms->firstLongitudeEdit()->setText("121.5");
  // Index 1 is the circle. The first point becomes the centre, and the second longitude field is
  // reused for the radius.
  sms->typeList()->setCurrentIndex(1);
  EXPECT_EQ(sms->firstPointLabel()->text(), "Center point :(Lon : Lat)");
  EXPECT_EQ(sms->secondPointLabel()->text(), "Radius :");
  EXPECT_TRUE(sms->unitLabel()->isVisible());
  EXPECT_EQ(sms->unitLabel()->text(), "(Meter)");
  EXPECT_TRUE(sms->firstLongitudeEdit()->text().isEmpty());  // a new type starts with no coordinates

  auto gprs = Open(GeofenceMode::kGprs, empty.path().string());
  EXPECT_EQ(gprs->windowTitle(), "GPRS Geofence Setup :  Car1");
  // The format can be chosen for SMS fences but not for GPRS ones.
  EXPECT_FALSE(gprs->formatList()->isEnabled());
}

TEST_F(GeofenceDialogTest, MissingPageIsReportedAndTypedFencesStillWork) {
  test::TempDir empty;
  auto dialog = Open(GeofenceMode::kSms, empty.path().string());
  EXPECT_FALSE(dialog->LoadPage());
  EXPECT_EQ(notices_.messages, QStringList{"Google Map file is not found, please reinstall Norvane."});
  // Drawing needs the page, so the button stays disabled, while typed fences go on working below.
  EXPECT_FALSE(dialog->addFromMapButton()->isEnabled());

  dialog->typeList()->setCurrentIndex(1);
  // Nothing has been typed yet, so the check of the coordinates answers first.
  dialog->Ok();
  EXPECT_EQ(notices_.messages.last(), "Incorrect coordinate");

  dialog->firstLongitudeEdit()->setText("121.51");
  dialog->firstLatitudeEdit()->setText("25.01");
  // A radius of 0 is treated like an empty field, although every other field is filled.
  dialog->secondLongitudeEdit()->setText("0");
  dialog->intervalEdit()->setText("60");
  dialog->countEdit()->setText("5");
  dialog->Ok();
  EXPECT_EQ(notices_.messages.last(), "Must input all the fields");
  EXPECT_FALSE(dialog->command());

  // The same dialog is corrected and confirmed again, so the earlier refusals must have left it
  // usable.
  dialog->secondLongitudeEdit()->setText("500");
  dialog->alarmList()->setCurrentIndex(1);
  dialog->Ok();
  ASSERT_TRUE(dialog->command());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->command()->destination, "+886912345678");
  // Coordinates go out as degrees followed by minutes: 25.01 is 25 degrees and 0.01 x 60 = 0.6
  // minutes, hence N2500.6000. 121.51 likewise gives 121 degrees and about 30.6 minutes; its last
  // digit is pinned as the conversion yields it. Then come the radius, the alarm kind, the
  // interval and the count.
  EXPECT_EQ(dialog->command()->text,
            std::string("?4,") + kImei + ",C,E12130.6001,N2500.6000,500,out,60,5,1,+886223456789!");
  // Script calls need a loaded page; without one none is made, so no script error is shown.
  EXPECT_EQ(notices_.captions.count("Javascript error"), 0);
}

TEST_F(GeofenceDialogTest, ARectangleDrawnOnThePageFillsTheFields) {
  auto dialog = OpenOnPage(GeofenceMode::kGprs);
  ASSERT_TRUE(dialog->pageLoaded());
  ASSERT_TRUE(dialog->addFromMapButton()->isEnabled());
  QTest::mouseClick(dialog->addFromMapButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog->addFromMapButton()->isEnabled());  // until the page reports the shape
  // The click only asks the page to start drawing. A drag sent before the page is in that mode
  // would not draw a shape.
  ASSERT_TRUE(QTest::qWaitFor([&] { return PageState(*dialog)["drawing"].toBool(); }, kPageTimeoutMs));

  Drag(*dialog, {150, 120}, {300, 260});
  // The button is enabled again once the page's report has come in, so from here on the fields can
  // be read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->addFromMapButton()->isEnabled(); }, kPageTimeoutMs))
      << notices_.messages.join("; ").toStdString();
  const QJsonObject state = PageState(*dialog);
  const QJsonObject shape = state["shapes"].toArray()[0].toObject();
  EXPECT_EQ(shape["kind"].toString(), "rectangle");
  // The page holds more digits than the field is compared to, so its value is first rounded to six
  // decimals. Parsing both texts as numbers then makes trailing zeros irrelevant: 25.100000 equals
  // 25.1.
  EXPECT_EQ(dialog->firstLatitudeEdit()->text().toDouble(), QString::number(shape["north"].toDouble(), 'f', 6).toDouble());
  EXPECT_EQ(dialog->firstLongitudeEdit()->text().toDouble(), QString::number(shape["west"].toDouble(), 'f', 6).toDouble());
  EXPECT_EQ(dialog->secondLatitudeEdit()->text().toDouble(), QString::number(shape["south"].toDouble(), 'f', 6).toDouble());
  EXPECT_EQ(dialog->secondLongitudeEdit()->text().toDouble(), QString::number(shape["east"].toDouble(), 'f', 6).toDouble());
  // The first point is the upper left corner, so it must lie north and west of the second whatever
  // the map shows.
  EXPECT_GT(dialog->firstLatitudeEdit()->text().toDouble(), dialog->secondLatitudeEdit()->text().toDouble());
  EXPECT_LT(dialog->firstLongitudeEdit()->text().toDouble(), dialog->secondLongitudeEdit()->text().toDouble());
  EXPECT_TRUE(state["lastReport"].toString().startsWith("1005@"));

  dialog->intervalEdit()->setText("30");
  dialog->countEdit()->setText("2");
  dialog->Ok();
  ASSERT_TRUE(dialog->command());
  // A GPRS fence starts with ?11 where the SMS one starts with ?4. Only the beginning and the end
  // are compared, because the coordinates between them depend on the map view.
  EXPECT_TRUE(dialog->command()->text.starts_with(std::string("?11,") + kImei + ",R,E")) << dialog->command()->text;
  // "in" is the alarm kind the dialog opens with; 30 and 2 are the interval and count typed above.
  EXPECT_TRUE(dialog->command()->text.ends_with(",in,30,2,1,+886223456789!")) << dialog->command()->text;
  EXPECT_EQ(notices_.captions.count("Javascript error"), 0);
}

TEST_F(GeofenceDialogTest, ACircleDrawnOnThePageGivesCentreAndRadius) {
  auto dialog = OpenOnPage(GeofenceMode::kSms);
  // The circle has to be chosen before the button is pressed, since the page draws the selected
  // type.
  dialog->typeList()->setCurrentIndex(1);
  QTest::mouseClick(dialog->addFromMapButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return PageState(*dialog)["drawing"].toBool(); }, kPageTimeoutMs));
  // Goes 80 pixels sideways from the centre to the edge, so the radius can't be zero although the
  // height doesn't change.
  Drag(*dialog, {250, 200}, {330, 200});
  // Changing the type has cleared this field, so text in it means that the page's report has
  // arrived.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->secondLongitudeEdit()->text().isEmpty(); }, kPageTimeoutMs));
  const QJsonObject shape = PageState(*dialog)["shapes"].toArray()[0].toObject();
  EXPECT_EQ(shape["kind"].toString(), "circle");
  const QJsonArray centre = shape["centre"].toArray();
  // The page lists the centre as latitude, then longitude, the reverse of the order on the
  // dialog's labels.
  EXPECT_EQ(dialog->firstLatitudeEdit()->text().toDouble(), QString::number(centre[0].toDouble(), 'f', 6).toDouble());
  EXPECT_EQ(dialog->firstLongitudeEdit()->text().toDouble(), QString::number(centre[1].toDouble(), 'f', 6).toDouble());
  // The dialog takes the radius in whole metres, so the page's fraction is rounded before
  // comparing.
  EXPECT_EQ(dialog->secondLongitudeEdit()->text().toLongLong(), qRound64(shape["radius"].toDouble()));
  EXPECT_GT(dialog->secondLongitudeEdit()->text().toLongLong(), 0);
  EXPECT_TRUE(dialog->addFromMapButton()->isEnabled());
}

TEST_F(GeofenceDialogTest, PageRequestsWithTheWrongPartsChangeNothing) {
  test::TempDir empty;
  auto dialog = Open(GeofenceMode::kSms, empty.path().string());
  // The cases share one dialog, and the only one that is applied stands last: fields it filled
  // earlier would make the refused ones look applied. The others have one part too few or too
  // many, or a code that isn't accepted with its parts.
  const struct {
    const char* request;
    bool applied;
  } cases[] = {
      {"1005@25.1,121.4,25.0", false}, {"1005@25.1,121.4,25.0,121.6,1", false}, {"1006@25.1,121.4", false},
      {"1007@25.1,121.4,25.0,121.6", false}, {"1005@25.1,121.4,25.0,121.6", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // The request is handed straight to the handler, so no page is needed.
    dialog->OnPageRequest(QString::fromLatin1(c.request));
    EXPECT_EQ(!dialog->firstLatitudeEdit()->text().isEmpty(), c.applied);
  }
  EXPECT_EQ(dialog->firstLatitudeEdit()->text(), "25.1");
  EXPECT_EQ(dialog->firstLongitudeEdit()->text(), "121.4");
  // The parts are latitude and longitude of the first point, then of the second. They are kept as
  // text, so "25.0" is not shortened to "25".
  EXPECT_EQ(dialog->secondLatitudeEdit()->text(), "25.0");
  EXPECT_EQ(dialog->secondLongitudeEdit()->text(), "121.6");
}

TEST_F(GeofenceDialogTest, ATypedRectangleIsDrawnAfterThePageLoads) {
  // No type is chosen, so the dialog's initial rectangle applies to these two corners.
  auto dialog = OpenOnPage(GeofenceMode::kSms, [](GeofenceDialog& d) {
    d.firstLongitudeEdit()->setText("121.40");
    d.firstLatitudeEdit()->setText("25.20");
    d.secondLongitudeEdit()->setText("121.60");
    d.secondLatitudeEdit()->setText("25.00");
  });
  const QJsonObject shape = PageState(*dialog)["shapes"].toArray()[0].toObject();
  EXPECT_EQ(shape["kind"].toString(), "rectangle");
  // Typed values reach the page directly, so they are compared without the rounding that drawn
  // shapes need.
  EXPECT_DOUBLE_EQ(shape["north"].toDouble(), 25.2);
  EXPECT_DOUBLE_EQ(shape["west"].toDouble(), 121.4);
  EXPECT_DOUBLE_EQ(shape["south"].toDouble(), 25.0);
  EXPECT_DOUBLE_EQ(shape["east"].toDouble(), 121.6);

  dialog->reject();  // Cancel removes the drawn fence and sends nothing
  EXPECT_FALSE(dialog->command());
  // The dialog object and its page outlive reject(), so the page can still be asked. It removes
  // the shape asynchronously, hence the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return PageState(*dialog)["shapes"].toArray().isEmpty(); }, kAnswerTimeoutMs));
}

}  // namespace
}  // namespace norvane::app
