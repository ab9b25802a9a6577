#pragma once

#include <QString>
#include <string>

namespace kelvara::accounts {

// Argon2id password hashes in libsodium's text form. Every function is safe to call from any
// thread; each call costs tens of milliseconds and tens of megabytes, so the server runs them on
// its worker threads, never on the thread that serves the sockets.
namespace PasswordHasher {

// Prepares libsodium and the decoy hash; call once before the first check.
void initialize();
// A fresh salted hash of `password`. Throws std::runtime_error when memory runs out.
std::string hash(const QString& password);
bool verify(const std::string& hash, const QString& password);
// Verified against when no user matches, so an unknown login costs the same time as a known one.
// Built by initialize(), so that the first unknown login after a start is not slower either.
const std::string& decoy();

} // namespace PasswordHasher
} // namespace kelvara::accounts
