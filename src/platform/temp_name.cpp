/*
 * Mixes process facts into a 64-bit seed and draws temporary names from it, advancing the caller's
 * seed at each letter.
 */
#include "platform/temp_name.h"

#include <cstring>

std::uint64_t tempNameSeed(std::uint64_t seconds, std::uint64_t process, std::uint64_t address, std::uint64_t ticks) {
    const std::uint64_t seed = seconds * 0x9E3779B97F4A7C15u ^ process << 32 ^ address;
    return seed ^ ticks * 0xBF58476D1CE4E5B9u;
}

void drawTempName(char (&name)[kTempNameBytes], std::uint64_t& seed) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::memcpy(name, ".rastrel-", 9);
    for (int i = 0; i < 6; ++i) {
        seed ^= seed >> 31;
        seed *= 0x94D049BB133111EBu;
        seed ^= seed >> 29;
        // sizeof counts the closing NUL, so the remainder is taken by 62 and gives 0 to 61.
        name[9 + i] = kLetters[seed % (sizeof kLetters - 1)];
    }
    name[15] = '\0';
}
