// Single instance over a local socket: a second start hands over its command
// line and ends; without a first instance it runs.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUuid>

#include "app/instance_checker.h"

namespace norvane::app {
namespace {

TEST(InstanceCheckerTest, SecondStartHandsItsCommandLineToTheFirst) {
  const QString name = "Norvane Test " + QUuid::createUuid().toString(QUuid::WithoutBraces);
  InstanceChecker first(name);
  InstanceChecker second(name);
  EXPECT_FALSE(second.ActivatePreviousInstance({"norvane"}));  // nobody listens yet
  ASSERT_TRUE(first.TrackFirstInstance());
  QSignalSpy activated(&first, &InstanceChecker::activated);
  EXPECT_TRUE(second.ActivatePreviousInstance({"norvane", "/tmp/a b.kml"}));
  ASSERT_TRUE(activated.wait(10000));
  EXPECT_EQ(activated.at(0).at(0).toStringList(), (QStringList{"norvane", "/tmp/a b.kml"}));
}

TEST(InstanceCheckerTest, StaleSocketOfACrashedInstanceIsTakenOver) {
  const QString name = "Norvane Test " + QUuid::createUuid().toString(QUuid::WithoutBraces);
  {
    InstanceChecker crashed(name);
    ASSERT_TRUE(crashed.TrackFirstInstance());
  }
  InstanceChecker next(name);
  EXPECT_FALSE(next.ActivatePreviousInstance({}));
  EXPECT_TRUE(next.TrackFirstInstance());
}

}  // namespace
}  // namespace norvane::app
