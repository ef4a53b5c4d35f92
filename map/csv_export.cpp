/*
 * Turns position reports into CSV rows: the writer's constructor puts the header into the file's
 * buffer, each report adds one row, and the finish step puts the completed file in place.
 * RunExport drives these steps through a factory lambda, which carries the time zone in its
 * capture. A failure to create the file is thrown from inside that factory call, so it too comes
 * back as a result.
 */
#include "map/csv_export.h"

#include <memory>
#include <type_traits>

#include "map/export_file.h"
#include "map/report_utc_time.h"
#include "platform/csv_field.h"

namespace norvane {
namespace {

constexpr std::string_view kCsvExtension = ".csv";
constexpr const char* kLineEnd = "\r\n";

class CsvFileWriter : public ReportFileWriter {
 public:
  CsvFileWriter(const std::string& path, int timeZoneHours) : file_(path), timeZoneHours_(timeZoneHours) {
    std::string& out = file_.buffer();
    for (size_t i = 0; i < kCsvExportColumns.size(); ++i) {
      if (i > 0) out += ',';
      out += kCsvExportColumns[i];
    }
    out += kLineEnd;
  }

  void Write(const PositionReport& r) override {
    // These two need named strings: the array below holds only views, which would dangle if they
    // pointed at temporaries.
    const std::string kind = std::to_string(r.reportKind);
    const std::string utc = GpsUtcText(r, timeZoneHours_);
    // In the order of kCsvExportColumns.
    const std::string_view fields[] = {r.trackerName, r.imei,     r.trackerPhone, kind,        r.receiveDate,
                                       r.receiveTime, r.gpsDate,  r.gpsTime,      utc,         r.gpsStatus,
                                       r.latitude,    r.longitude, r.altitude,    r.speed,     r.direction,
                                       r.satellites,  r.messageStatus};
    // A column added to the header without a field here, or the reverse, does not compile; a wrong
    // order still does.
    static_assert(std::extent_v<decltype(fields)> == kCsvExportColumns.size());
    std::string& out = file_.buffer();
    for (size_t i = 0; i < kCsvExportColumns.size(); ++i) {
      if (i > 0) out += ',';
      AppendCsvField(out, fields[i]);
    }
    out += kLineEnd;
    // Checked after a whole row, so the buffer passes the threshold by less than one row.
    file_.FlushIfFull();
  }

  void Finish() override { file_.Commit(); }

 private:
  ExportFile file_;
  const int timeZoneHours_;
};

}  // namespace

std::string CsvOutputPath(std::string_view chosenPath) { return OutputPathWithExtension(chosenPath, kCsvExtension); }

ExportResult ExportCsv(const ReportPageSource& pages, std::string_view chosenPath, int timeZoneHours,
                       const ExportProgress& progress) {
  return RunExport(
      pages, CsvOutputPath(chosenPath), kExportCsvOkMessage,
      [timeZoneHours](const std::string& path) { return std::make_unique<CsvFileWriter>(path, timeZoneHours); },
      progress);
}

}  // namespace norvane
