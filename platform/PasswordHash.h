#pragma once
// Passwords are kept as Argon2id hashes (libsodium's crypto_pwhash_str): the
// stored text carries its own salt and cost, so a hash made at any cost
// verifies at any later one.
#include <QString>

// The work one hash costs. Interactive is libsodium's floor for a login typed
// by a person; Cheapest exists for tests that seed many databases.
enum class TPasswordCost { Interactive, Cheapest };

// The stored text for APassword; empty only when the library fails.
QString HashPassword(const QString &APassword, TPasswordCost ACost);
// True when AStored is a hash made by HashPassword (any cost).
bool IsPasswordHash(const QString &AStored);
// Exact check of a typed password against a stored hash: no trimming.
bool VerifyPassword(const QString &AStored, const QString &ATyped);
// True when AStored was made at another cost than ACost.
bool PasswordNeedsRehash(const QString &AStored, TPasswordCost ACost);
