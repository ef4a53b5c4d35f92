// norvane-cli db status [--all]: the database's place, size, rows per tracker
// and retention, and the report journal's backlog on this computer.
#include "cli/db_status_command.h"

#include <ctime>
#include <stdexcept>

#include "cli/store_cli_support.h"
#include "settings/settings.h"
#include "store/database_status.h"
#include "tracking/journal_backlog_on_disk.h"
#include "tracking/report_journal.h"

namespace norvane::cli {

// Gathers the database status and the journal backlog over one connection, then prints the summary
// lines, the journal line and, if there are trackers, a table of them. Arguments are checked
// before the store is opened.
int RunStatus(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunReportingErrors("db status", err, [&] {
    const ParsedOptions options = ParseOptions(args, {}, {"--all"});
    if (!options.positional.empty()) throw std::invalid_argument("db status takes no words but --all: db status [--all]");
    const Settings settings = LoadSettings();
    const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
    PooledConnection connection = pool->Acquire();
    // Taken once, so both texts are reckoned from the same moment.
    const std::time_t now = std::time(nullptr);
    const DatabaseStatus status = GatherDatabaseStatus(*connection, pool->source().name, now);
    const JournalBacklogOnDisk journal =
        ReadJournalBacklog(DefaultJournalOptions(settings.journalMaxMb).folder, *connection);

    for (const std::string& line : DatabaseStatusLines(status)) out << line << "\n";
    out << JournalBacklogOnDiskText(journal, now) << "\n";
    if (status.trackers.empty()) return 0;
    // Without --all this may exceed the number of trackers. With a limit of 20, 35 trackers give
    // "20 of 35" in the heading, while 5 trackers leave `shown` at 20 and the note is omitted.
    const size_t shown = options.flags.count("--all") ? status.trackers.size() : kStatusTrackersShown;
    out << "\nTrackers by rows, largest first";
    if (shown < status.trackers.size()) {
      out << " (" << shown << " of " << status.trackers.size() << "; --all lists every one)";
    }
    out << ":\n";
    PrintRows(out, TrackerTableHeading(), TrackerTableRows(status, shown), false);
    return 0;
  });
}

}  // namespace norvane::cli
