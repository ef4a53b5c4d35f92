#pragma once
// The registry's version: a number in store_settings that triggers on table
// users raise with every insert, update and delete, whoever makes them (the
// desktop, norvane-cli, another server node, an SQL tool). A program that
// holds the tracker list reads it to learn, cheaply, that the list changed;
// on PostgreSQL the change is also announced on kRegistryChannel.
//
// Thread contract: on a connection its caller holds.
#include <cstdint>

#include "store/odbc_connection.h"

namespace norvane {

// Creates the row and the triggers where they are missing (table users and
// store_settings must exist).
void EnsureRegistryVersion(OdbcConnection& connection);

int64_t ReadRegistryVersion(OdbcConnection& connection);

}  // namespace norvane
