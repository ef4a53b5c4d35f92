/*
 * Passes SMS texts to the link and shows the link's status and refusals in the window. A
 * successful send starts the poll timer if it is idle. Each tick asks the link for outcomes, and
 * the tick that leaves nothing pending stops the timer.
 */
#include "app/commands/sms_link_control.h"

#include "app/user_notices.h"

namespace norvane::app {

SmsLinkControl::SmsLinkControl(const std::string& smsdConfig, UserNotices& notices, StatusField status,
                               const std::string& injectProgram, QObject* parent)
    : QObject(parent), notices_(notices), status_(std::move(status)), link_(smsdConfig, *this, injectProgram) {
  poll_.setInterval(kSmsStatusPollMs);
  connect(&poll_, &QTimer::timeout, this, &SmsLinkControl::Poll);
}

void SmsLinkControl::SendSms(const std::string& number, const std::string& text) {
  if (link_.SendSmsBySkype(number, text) && !poll_.isActive()) poll_.start();
}

void SmsLinkControl::Poll() {
  link_.PollStatus();
  // Counted after the poll, so the tick that settles the last message also ends the polling.
  if (link_.PendingCount() == 0) poll_.stop();
}

void SmsLinkControl::ShowSmsStatus(const std::string& text) {
  if (status_) status_(QString::fromStdString(text));
}

void SmsLinkControl::ShowSmsMessageBox(const std::string& text) {
  notices_.ShowMessage(QString::fromStdString(text), QString::fromLatin1(kSmsLinkCaption));
}

}  // namespace norvane::app
