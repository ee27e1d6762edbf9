// The loaded database as the stage records see it (cFlowProject): the record
// count of each list and the frame times of the sword types, and the Effect
// list's count for the shot records. A database installs itself once it has
// loaded (cDatabase::LoadAll); before that the stage records have no view
// and leave the indices they read as stored.
#pragma once

class cDatabase;

// Makes `database` the view of the stage records and the Effect count
// source of the shot records.
void InstallDatabaseView(const cDatabase* database);
// Removes the view when it is `database`'s (a database being destroyed).
void UninstallDatabaseView(const cDatabase* database);
// The database installed, or null.
const cDatabase* InstalledDatabase();

// Whether flows marked for dropping are kept as they load: true when the
// game was started by the editor or the system data's keep switch is set.
// Start-up installs the answer once both are known; without one, marked
// flows are dropped (a normal start with the switch at its default 0).
void SetKeepMarkedFlowsSource(bool (*source)());
