#pragma once
// PostgreSQL's insert of a batch of gpslog rows: each column of the batch goes
// to the server as one array parameter, and `unnest` turns the arrays back
// into rows. One statement of one plan then takes a thousand rows; as rows of
// a many-row VALUES statement the server built and checked an expression for
// every value of every execution, half its time per stored report.
//
// Thread contract: pure functions.
#include <string>
#include <vector>

#include "store/gpslog_insert.h"

namespace norvane {

// What the insert does with a resend: a report already stored, or repeated
// within the arrays.
enum class GpslogResends {
  kSkip,    // the first copy is kept
  kRefuse,  // the statement fails with a unique violation (SQLSTATE 23505)
};

// The insert, with one "?" per column in kGpslogReportColumns order and the
// report key last. Skipping resends checks the unique key before each row
// goes in, a second walk of that index. The partitioned gpslog has its unique
// key on each partition (store/gpslog_partitions.h), which a conflict target
// cannot name; the skip relies on it being the only unique index.
std::string GpslogArraysInsertStatement(GpslogResends resends);

// The statement's parameters for `reports`: each column's values, cut to fit
// as the column needs (FitGpslogColumn), in PostgreSQL's array text form; an
// empty report key becomes NULL, which never collides.
std::vector<std::string> GpslogColumnArrays(GpslogRows reports);

}  // namespace norvane
