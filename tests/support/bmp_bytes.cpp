/*
 * Builds BMP files in memory and reads their pixels back, each number laid out low byte first by
 * shifts, so that the host's byte order plays no part. Most whole files are made from a BmpFields
 * and a body of table and rows, which bmpFile joins; filledBmp32 writes its pixels straight into a
 * buffer of the final size. Callers give vectors long enough for the offsets and counts they ask
 * for.
 */
#include "support/bmp_bytes.h"

#include <cstdlib>

void putU16(Bytes& b, std::size_t off, std::uint16_t v) {
    b[off] = std::uint8_t(v);
    b[off + 1] = std::uint8_t(v >> 8);
}

void putU32(Bytes& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = std::uint8_t(v >> (8 * i));
}

std::uint32_t getU32(const Bytes& b, std::size_t off) {
    // Each byte is widened before its shift: as a plain int, a high byte of 0x80 or more would
    // reach the sign bit at 24.
    return std::uint32_t(b[off]) | (std::uint32_t(b[off + 1]) << 8) | (std::uint32_t(b[off + 2]) << 16) |
           (std::uint32_t(b[off + 3]) << 24);
}

Bytes headerBytes(const BmpFields& f) {
    Bytes h(54, 0);
    putU16(h, 0, f.bfType);
    putU32(h, 2, f.bfSize);
    putU16(h, 6, f.bfReserved1);
    putU16(h, 8, f.bfReserved2);
    putU32(h, 10, f.bfOffBits);
    putU32(h, 14, f.biSize);
    putU32(h, 18, std::uint32_t(f.biWidth));
    // A negative height is stored as its two's complement: -2 becomes FE FF FF FF.
    putU32(h, 22, std::uint32_t(f.biHeight));
    putU16(h, 26, f.biPlanes);
    putU16(h, 28, f.biBitCount);
    putU32(h, 30, f.biCompression);
    putU32(h, 34, f.biSizeImage);
    putU32(h, 38, std::uint32_t(f.biXPelsPerMeter));
    putU32(h, 42, std::uint32_t(f.biYPelsPerMeter));
    putU32(h, 46, f.biClrUsed);
    putU32(h, 50, f.biClrImportant);
    return h;
}

Bytes bmpFile(const BmpFields& f, const Bytes& body) {
    Bytes file = headerBytes(f);
    file.insert(file.end(), body.begin(), body.end());
    // Filled in last, once the body's length counts; a test that wants a wrong size gives one
    // other than 0.
    if (f.bfSize == 0) putU32(file, 2, std::uint32_t(file.size()));
    return file;
}

Bytes pixelFileBytes(const std::vector<std::uint32_t>& pixels, std::size_t count) {
    Bytes bytes(4 * count);
    for (std::size_t i = 0; i < count; ++i) putU32(bytes, 4 * i, pixels[i]);
    return bytes;
}

Bytes paddedRows(const std::vector<Bytes>& rows) {
    Bytes out;
    for (const Bytes& r : rows) {
        out.insert(out.end(), r.begin(), r.end());
        // Rounds up to a multiple of 4: 6 bytes give (6 + 3) & ~3 = 8, and 8 stay 8. Rounding the
        // total pads the row, as every row starts on such a multiple.
        out.resize((out.size() + 3) & ~std::size_t(3), 0);
    }
    return out;
}

Bytes trueColorFile(std::uint16_t bits, std::int32_t width, std::int32_t height,
                    const std::vector<std::uint32_t>& topRowFirst, bool topDown) {
    const std::size_t bytesPerPixel = bits / 8;
    std::vector<Bytes> rows;
    for (std::int32_t fileRow = 0; fileRow < height; ++fileRow) {
        // Bottom-up with height 3, file rows 0, 1, 2 take picture rows 2, 1, 0.
        const std::int32_t y = topDown ? fileRow : height - 1 - fileRow;
        Bytes r;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p = topRowFirst[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            // At 24 bits the loop ends after three bytes, so the top byte of the word is dropped.
            for (std::size_t i = 0; i < bytesPerPixel; ++i) r.push_back(std::uint8_t(p >> (8 * i)));
        }
        rows.push_back(r);
    }
    BmpFields f;
    f.biBitCount = bits;
    f.biWidth = width;
    f.biHeight = topDown ? -height : height;
    return bmpFile(f, paddedRows(rows));
}

Bytes lutBytes(const std::vector<std::uint32_t>& entries) {
    Bytes out;
    for (std::uint32_t e : entries) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(e >> (8 * i)));
    }
    return out;
}

Bytes indexedFile(std::uint16_t bits, std::int32_t width, std::int32_t biHeight,
                  const std::vector<std::uint32_t>& lut, const std::vector<Bytes>& fileRows) {
    BmpFields f;
    f.biBitCount = bits;
    f.biWidth = width;
    f.biHeight = biHeight;
    f.bfOffBits = std::uint32_t(54 + 4 * lut.size());
    Bytes body = lutBytes(lut);
    const Bytes rows = paddedRows(fileRows);
    body.insert(body.end(), rows.begin(), rows.end());
    return bmpFile(f, body);
}

Bytes expectedBmp32(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& bottomRowFirst) {
    BmpFields f;
    f.biBitCount = 32;
    f.biWidth = width;
    f.biHeight = height;
    f.biSizeImage = std::uint32_t(4 * width * height);
    Bytes body;
    for (std::uint32_t p : bottomRowFirst) {
        for (int i = 0; i < 4; ++i) body.push_back(std::uint8_t(p >> (8 * i)));
    }
    return bmpFile(f, body);
}

Bytes filledBmp32(std::int32_t width, std::int32_t height, std::uint32_t pixel) {
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    BmpFields f;
    f.biBitCount = 32;
    f.biWidth = width;
    f.biHeight = height;
    f.biSizeImage = std::uint32_t(4 * pixels);
    // Set here because headerBytes, unlike bmpFile, leaves a 0 as it is.
    f.bfSize = std::uint32_t(54 + 4 * pixels);
    Bytes file = headerBytes(f);
    file.resize(54 + 4 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) putU32(file, 54 + 4 * i, pixel);
    return file;
}

std::vector<std::uint32_t> pixelsOfBmp32(const Bytes& file) {
    std::vector<std::uint32_t> pixels;
    // A tail shorter than 4 bytes is left out, and a file under 58 bytes gives no pixels.
    for (std::size_t off = 54; off + 4 <= file.size(); off += 4) pixels.push_back(getU32(file, off));
    return pixels;
}
