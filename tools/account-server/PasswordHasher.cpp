/*
 * Wraps libsodium's Argon2id string hashing. hash and verify turn the password into a UTF-8 copy,
 * pass it to libsodium and zero that copy afterwards. initialize runs prepare through call_once,
 * so any number of threads may call it and only the first starts libsodium and builds the decoy
 * hash that decoy returns.
 */
#include "PasswordHasher.h"

#include <QByteArray>
#include <array>
#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace kelvara::accounts::PasswordHasher {

namespace {

std::once_flag g_ready;
std::string g_decoy;

void prepare()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    // A real hash of a fixed text, so that checking against it costs as much as checking a stored
    // hash.
    g_decoy = hash(QStringLiteral("no such user"));
}

} // namespace

void initialize()
{
    std::call_once(g_ready, prepare);
}

std::string hash(const QString& password)
{
    QByteArray bytes = password.toUtf8();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    const int result = crypto_pwhash_str_alg(
        out.data(), bytes.constData(), size_t(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
        crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before the result is looked at, so the copy is cleared even when hashing fails.
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    if (result != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out.data();
}

bool verify(const std::string& hash, const QString& password)
{
    QByteArray bytes = password.toUtf8();
    const bool matches = crypto_pwhash_str_verify(hash.c_str(), bytes.constData(), size_t(bytes.size())) == 0;
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return matches;
}

const std::string& decoy()
{
    initialize();
    return g_decoy;
}

} // namespace kelvara::accounts::PasswordHasher
