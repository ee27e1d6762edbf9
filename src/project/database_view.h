// The loaded database as the stage records see it (cFlowProject): the record
// count of each list and the frame times of the sword types, and the Effect
// list's count for the shot records. A database installs itself once it has
// loaded (cDatabase::LoadAll); before that the stage records have no view
// and leave the indices they read as stored.
#pragma once

class cDatabase;

// Makes `database` the view of the stage records (their list counts, the
// Effect count of the shot records included).
void InstallDatabaseView(const cDatabase* database);
// Removes the view when it is `database`'s (a database being destroyed).
void UninstallDatabaseView(const cDatabase* database);
// The database installed, or null.
const cDatabase* InstalledDatabase();

