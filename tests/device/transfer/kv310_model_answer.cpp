/*
 * Replies once to each model query in text that grows between calls; a query still incomplete is
 * left for the next call.
 */
#include "tests/device/transfer/kv310_model_answer.h"

#include "device/transfer/firmware_update.h"

namespace norvane::test {

void AnswerModelQueries(const std::string& seen, size_t& answered, PtyPair& pty) {
  const std::string query = transfer::kModelQuery;
  for (size_t at = seen.find(query, answered); at != std::string::npos; at = seen.find(query, answered)) {
    pty.WriteController(kKv310VersionReply);
    answered = at + query.size();
  }
}

}  // namespace norvane::test
