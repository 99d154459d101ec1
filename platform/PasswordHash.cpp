/*
 * Wraps libsodium's Argon2id string hashing. The cost choice becomes an ops and memory limit pair.
 * Each entry point first checks that the library started. The stored text is ASCII, so it goes
 * through Latin-1 both ways, while the typed password is passed as its UTF-8 bytes.
 */
#include "platform/PasswordHash.h"

#include <sodium.h>

namespace {

struct TCostLimits {
    unsigned long long Ops;
    size_t Memory;
};

// Every cost other than Cheapest gets libsodium's interactive limits; Cheapest takes the minimum
// ones.
TCostLimits Limits(TPasswordCost ACost)
{
    if (ACost == TPasswordCost::Cheapest)
        return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

bool SodiumReady()
{
    // A function-local static runs sodium_init once, on the first call, and later calls reuse its
    // result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QString HashPassword(const QString &APassword, TPasswordCost ACost)
{
    if (!SodiumReady())
        return QString();
    const QByteArray typed = APassword.toUtf8();
    const TCostLimits limits = Limits(ACost);
    char stored[crypto_pwhash_STRBYTES];
    // A non-zero result (for example, memory for the hash could not be had) gives the empty text.
    if (crypto_pwhash_str(stored, typed.constData(), size_t(typed.size()), limits.Ops, limits.Memory) != 0)
        return QString();
    return QString::fromLatin1(stored);
}

bool IsPasswordHash(const QString &AStored)
{
    return AStored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

bool VerifyPassword(const QString &AStored, const QString &ATyped)
{
    // A text without the Argon2id prefix, an empty one included, is refused before libsodium sees
    // it.
    if (!SodiumReady() || !IsPasswordHash(AStored))
        return false;
    const QByteArray stored = AStored.toLatin1();
    const QByteArray typed = ATyped.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), typed.constData(), size_t(typed.size())) == 0;
}

bool PasswordNeedsRehash(const QString &AStored, TPasswordCost ACost)
{
    const QByteArray stored = AStored.toLatin1();
    const TCostLimits limits = Limits(ACost);
    // An unstarted library gives true, and so does a text libsodium cannot parse, since any
    // non-zero result counts.
    return !SodiumReady() || crypto_pwhash_str_needs_rehash(stored.constData(), limits.Ops, limits.Memory) != 0;
}
