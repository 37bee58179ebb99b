/*
 * Converts strings between UTF-8 and UTF-16 in one pass each, by way of whole code points, into
 * buffers of the caller's. Both directions check the room before each character and end the output
 * with a NUL. On -1 the buffer may hold a partial result with no NUL. Neither keeps any state
 * between calls.
 */
#include "platform/utf16.h"

long utf8ToUtf16(const char* in, char16_t* out, std::size_t cap) {
    std::size_t used = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    while (*p != 0) {
        unsigned long cp = 0;
        int more = 0;
        // The smallest code point that needs this length; C0 80 would decode to 0, below 0x80, and
        // is refused as overlong.
        unsigned long least = 0;
        if (*p < 0x80) {
            cp = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1Fu;
            more = 1;
            least = 0x80;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0Fu;
            more = 2;
            least = 0x800;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07u;
            more = 3;
            least = 0x10000;
        } else {
            return -1;
        }
        ++p;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return -1;  // also the NUL of a cut sequence
            cp = cp << 6 | (*p & 0x3Fu);
        }
        // Surrogates pass on purpose: ED A0 80 gives the lone unit D800, which utf16ToUtf8 writes
        // as those same bytes.
        if (cp < least || cp > 0x10FFFF) return -1;
        const std::size_t units = cp >= 0x10000 ? 2 : 1;
        // The extra unit is kept for the NUL, so used stays below cap and the subtraction cannot
        // wrap.
        if (cap - used < units + 1) return -1;
        if (units == 2) {
            // U+1F600 leaves 0xF600: its top ten bits give D83D, its low ten DE00.
            cp -= 0x10000;
            out[used++] = char16_t(0xD800 + (cp >> 10));
            out[used++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out[used++] = char16_t(cp);
        }
    }
    // Fails only for empty input with cap 0.
    if (cap - used < 1) return -1;
    out[used] = u'\0';
    return long(used);
}

long utf16ToUtf8(const char16_t* in, std::size_t n, char* out, std::size_t cap) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned long cp = in[i];
        // The bound on i + 1 comes before the look ahead, so a high surrogate at the end is taken
        // alone.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00u);
            ++i;
        }
        // A surrogate without its partner takes the form of its code point.
        const std::size_t bytes = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (cap - used < bytes + 1) return -1;
        char* o = out + used;
        switch (bytes) {
            case 1:
                o[0] = char(cp);
                break;
            case 2:
                o[0] = char(0xC0 | cp >> 6);
                o[1] = char(0x80 | (cp & 0x3F));
                break;
            case 3:
                o[0] = char(0xE0 | cp >> 12);
                o[1] = char(0x80 | (cp >> 6 & 0x3F));
                o[2] = char(0x80 | (cp & 0x3F));
                break;
            default:
                o[0] = char(0xF0 | cp >> 18);
                o[1] = char(0x80 | (cp >> 12 & 0x3F));
                o[2] = char(0x80 | (cp >> 6 & 0x3F));
                o[3] = char(0x80 | (cp & 0x3F));
                break;
        }
        used += bytes;
    }
    if (cap - used < 1) return -1;
    out[used] = '\0';
    return long(used);
}
