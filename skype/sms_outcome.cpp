/*
 * Picks the reader of the gateway's records that fits the configured backend, folders or SQL
 * tables.
 */
#include "skype/sms_outcome.h"

#include "skype/files_outcome.h"
#include "skype/sql_outcome.h"

namespace norvane {

std::unique_ptr<SmsOutcomeSource> OpenSmsOutcomeSource(const SmsdConfig& config) {
  if (config.service == SmsdService::kFiles && config.folders) return std::make_unique<FilesOutcomeSource>(*config.folders);
  // A files backend without folders also gets null here, and CSkype::Follow() then keeps nothing
  // to poll for it.
  if (config.service != SmsdService::kSql) return nullptr;
  std::optional<SmsdOdbcTarget> target = SmsdOdbcTargetOf(config.database);
  if (!target) return nullptr;
  return std::make_unique<SqlOutcomeSource>(std::move(*target), config.database.outboxTable,
                                            config.database.sentItemsTable);
}

}  // namespace norvane
