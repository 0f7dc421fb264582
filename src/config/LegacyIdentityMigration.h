#pragma once

namespace vesk::LegacyIdentityMigration {

// Carries a user's settings and files over from the product's former identity, once per user account: the
// settings pairs first, then the folders. The flag `vesk.didMigrateFromDoviIdentity` is set only when every
// former folder is in its current place (or was never there), so a move that failed is tried again at the next
// call instead of leaving the user's notes or recordings behind. Main thread; safe to call repeatedly.
void runIfNeeded();

// Copies each former settings key to its current key when the current key is absent and the former present,
// with its stored type. Former keys are never changed or removed.
void migrateDefaults();

// Moves the former Notes, Recordings and Activity folders below the XDG data folder from "DoviAssistant" to
// "VeskAssistant", unless the current folder already exists. A move copies first and removes the former
// folder only after the whole copy is in place, so a failure halfway loses nothing. Returns false when a
// folder that should have moved is still only in its former place.
bool migrateFolders();

}  // namespace vesk::LegacyIdentityMigration
