#pragma once
// The statements on table users, shared by the registry and the USB setup.
//
// Thread contract: free functions on a connection the caller uses alone.
#include <string>
#include <vector>

#include "store/odbc_connection.h"
#include "store/tracker_record.h"

namespace norvane {

// Every row of users in fetched order (stored fields only).
std::vector<TrackerRecord> SelectAllUsers(OdbcConnection& connection);
// The rows whose IMEI, trimmed, equals `imei` trimmed.
std::vector<TrackerRecord> SelectUsersByImei(OdbcConnection& connection, const std::string& imei);
void InsertUser(OdbcConnection& connection, const TrackerRecord& tracker);
// Deletes by IMEI with leading and trailing white space removed on both sides,
// so a row stored with a stray blank still goes. Returns the rows deleted.
long long DeleteUserByImei(OdbcConnection& connection, const std::string& imei);

// `text` without leading and trailing blanks, tabs and line ends.
std::string TrimBlanks(const std::string& text);

}  // namespace norvane
