/*
 * Builds the complete PDF text from the collected fonts, images and pages, and writes it to disk.
 * Objects are numbered in the order they are written: fonts from 1, images from 15, then the
 * resources, the catalog, the page tree, the page dictionaries and their content streams.
 * References are computed from these positions, often before the target is written, so order and
 * numbering have to change together. processImage stores the pixels and hands back the name by
 * which showImage places them on a page.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "PdfOperators.h"
#include "pdf/PDF.h"
#include "vastrel/files/Replace.h"

using namespace pdfops;

namespace {

// Rounds a positive size to the nearest unit: 0.7 * 33 = 23.1 gives 23, 0.7 * 34 = 23.8 gives 24.
int Scaled(double scale, int size) { return static_cast<int>(std::trunc(scale * size + 0.5)); }

// The file text with the offset of every object recorded as it starts.
class FileText {
public:
    std::string text;
    std::vector<size_t> offsets;

    // The offset is taken before the header because the cross-reference table points at the object
    // number itself. The table is filled by position, so objects have to be begun in the order 1,
    // 2, 3 without gaps.
    void beginObject(int number) {
        offsets.push_back(text.size());
        text += std::to_string(number) + " 0 obj\n";
    }
    void endObject() { text += "endobj\n\n"; }
    FileText& operator<<(const std::string& s) {
        text += s;
        return *this;
    }
    FileText& operator<<(long long v) {
        text += std::to_string(v);
        return *this;
    }
};

// The pixels of an image, deflated and then written in ASCII base-85 so that the file
// stays plain text: a plot is mostly one colour and shrinks to a few per cent of its
// raw size, where hexadecimal digits would double it.
std::string EncodedPixels(const std::vector<std::vector<RGB>>& rows) {
    // Three bytes per pixel, row after row without padding, as the image dictionary promises. The
    // width written there is that of the first row, so all rows need the same length.
    std::string raw;
    for (const auto& row : rows) {
        for (const RGB& p : row) {
            raw += static_cast<char>(p.r);
            raw += static_cast<char>(p.g);
            raw += static_cast<char>(p.b);
        }
    }
    // size goes in as the worst-case capacity and comes back as the number of bytes used, to which
    // packed is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::bad_alloc();  // the only way compress2 fails with a bound-sized buffer
    packed.resize(size);

    constexpr size_t kLine = 80;  // characters of a data line
    std::string out;
    // Four bytes become five characters, and 64 bytes fill a line of 80 and cost one line break;
    // the 8 covers a short last group and the end marker.
    out.reserve(packed.size() * 5 / 4 + packed.size() / 64 + 8);
    size_t column = 0;
    const auto put = [&](char c) {
        // The break is written before the next character, not after the 80th, so the data never
        // ends in an empty line.
        if (column == kLine) {
            out += '\n';
            column = 0;
        }
        out += c;
        ++column;
    };
    for (size_t i = 0; i < packed.size(); i += 4) {
        const size_t n = std::min<size_t>(4, packed.size() - i);
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (k < n ? static_cast<unsigned char>(packed[i + k]) : 0U);
        // The short form "z" stands for four zero bytes, so a shorter last group of zeros has to
        // be written out in digits.
        if (n == 4 && word == 0) {
            put('z');
            continue;
        }
        char digits[5];
        // Digits come out lowest first and are therefore filled from the back. The bytes 0, 0, 1,
        // 0 make 256 = 3 * 85 + 1, so the digits are 0, 0, 0, 3, 1, each added to '!'.
        for (int k = 4; k >= 0; --k) {
            digits[k] = static_cast<char>('!' + word % 85);
            word /= 85;
        }
        // A last group of n bytes is written as its first n + 1 digits.
        for (size_t k = 0; k < n + 1; ++k) put(digits[k]);
    }
    put('~');
    put('>');
    return out;
}

// A name for the temporary file beside the target that no other file has yet.
}  // namespace

ImageInfo PDF::processImage(const std::vector<std::vector<RGB>>& rows) {
    ImageEntry entry;
    // The fonts take 1 to 14. The number is read before the image is stored, so the first image
    // gets 15 and the name /Img15; storing the same pixels twice makes two objects.
    entry.objectNumber = 15 + static_cast<int>(images.size());
    entry.name = "/Img" + std::to_string(entry.objectNumber);
    entry.height = static_cast<int>(rows.size());
    entry.width = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    entry.pixels = rows;
    ImageInfo info{entry.objectNumber, entry.name, entry.width, entry.height};
    images.push_back(std::move(entry));
    return info;
}

// PDF draws an image into a unit square, so the matrix has to carry its size: 200 by 100 pixels at
// 0.7 become "140 0 0 70 x y cm", with the lower left corner at x, y. Saving and restoring the
// state keeps that matrix away from later drawing.
void PDF::showImage(const ImageInfo& info, int x, int y, double xScale, double yScale) {
    appendGraphics(OP_SAVE + " " + std::to_string(Scaled(xScale, info.width)) + " 0 0 " +
                   std::to_string(Scaled(yScale, info.height)) + " " + std::to_string(x) + " " + std::to_string(y) +
                   " " + OP_CONCAT_MATRIX + " " + info.name + " " + OP_DO + " " + OP_RESTORE + "\n");
}

void PDF::showImage(const ImageInfo& info, int x, int y, double scale) { showImage(info, x, y, scale, scale); }

void PDF::showImage(const ImageInfo& info, int x, int y) { showImage(info, x, y, 1.0, 1.0); }

std::string PDF::toString() const {
    FileText f;
    f.text.reserve(8192);

    // Deflated streams came with version 1.2.
    f << "%PDF-1.2\n\n";
    for (int i = 1; i <= N_FONTS; ++i) {
        f.beginObject(i);
        f << "<<\n"
          << "   /Type     /Font\n"
          << "   /Subtype  /Type1\n"
          << "   /BaseFont /" << FONTS[i - 1] << "\n"
          << "   /Encoding /WinAnsiEncoding\n"
          << ">>\n";
        f.endObject();
    }

    for (const ImageEntry& img : images) {
        const long long w = img.pixels.empty() ? 0 : static_cast<long long>(img.pixels.front().size());
        const long long h = static_cast<long long>(img.pixels.size());
        // Encoded ahead of the dictionary, which has to state the length of the data.
        const std::string data = EncodedPixels(img.pixels);
        f.beginObject(img.objectNumber);
        f << "<<\n"
          << "   /Type              /XObject\n"
          << "   /Subtype           /Image\n"
          << "   /Width             " << w << "\n"
          << "   /Height            " << h << "\n"
          << "   /BitsPerComponent  8\n"
          << "   /ColorSpace        /DeviceRGB\n"
          << "   /Filter            [ /ASCII85Decode /FlateDecode ]\n"
          << "   /Length            " << static_cast<long long>(data.size()) << "\n"
          << ">>\n"
          << "stream\n"
          << data << "\n"
          << "endstream\n";
        f.endObject();
    }

    // With two images and three pages, R is 17, the catalog 18, the page tree 19, the pages 20 to
    // 22 and their contents 23 to 25.
    const int R = 15 + static_cast<int>(images.size());
    f.beginObject(R);
    f << "<<\n"
      << "   /Font <<\n";
    for (int j = 1; j <= N_FONTS; ++j) f << "      /F" << j << " " << j << " 0 R\n";
    f << "   >>\n";
    if (!images.empty()) {
        f << "   /XObject <<\n";
        for (const ImageEntry& img : images) f << "      " << img.name << " " << img.objectNumber << " 0 R\n";
        f << "   >>\n";
    }
    f << ">>\n";
    f.endObject();

    f.beginObject(R + 1);
    f << "<<\n"
      << "   /Type /Catalog\n"
      << "   /Pages " << R + 2 << " 0 R\n"
      << ">>\n";
    f.endObject();

    // Pointers avoid copying the pages and let the last loop recognise the current page by its
    // address.
    std::vector<const std::string*> pageList;
    for (const std::string& p : pages) pageList.push_back(&p);
    // An empty current page is left out, so a final newPage adds no blank sheet.
    if (!currentPage.empty()) pageList.push_back(&currentPage);
    const int n = static_cast<int>(pageList.size());

    f.beginObject(R + 2);
    f << "<<\n"
      << "   /Type /Pages\n"
      << "   /MediaBox [ 0 0 " << width << " " << height << " ]\n"
      << "   /Count " << n << "\n"
      << "   /Kids [";
    for (int i = 0; i < n; ++i) f << " " << R + 3 + i << " 0 R";
    f << " ]\n"
      << ">>\n";
    f.endObject();

    for (int i = 0; i < n; ++i) {
        const int p = R + 3 + i;
        f.beginObject(p);
        f << "<<\n"
          << "   /Type /Page\n"
          << "   /Parent " << R + 2 << " 0 R\n"
          << "   /Contents " << p + n << " 0 R\n"
          << "   /Resources " << R << " 0 R\n"
          << ">>\n";
        f.endObject();
    }

    // Finished pages closed their text objects; the page being drawn may still have one open.
    for (int i = 0; i < n; ++i) {
        // ET is added to a copy, so that the length counts it while drawing can go on in the same
        // text object after this call.
        std::string data = *pageList[i];
        if (pageList[i] == &currentPage && textObjectOpen) data += OP_END_TEXT + "\n";
        f.beginObject(R + 3 + n + i);
        f << "<<\n"
          << "   /Length " << static_cast<long long>(data.size()) << "\n"
          << ">>\n"
          << "stream\n"
          << data << "\n"
          << "endstream\n";
        f.endObject();
    }

    const size_t xref = f.text.size();
    f << "xref\n"
      << "0 " << static_cast<long long>(f.offsets.size() + 1) << "\n"
      << "0000000000 65535 f \n";
    for (size_t off : f.offsets) {
        char entry[32];
        // Readers find entries by multiplying, so each has to be exactly 20 bytes, including the
        // blank before the line break. Entry 0 heads the list of free objects, hence the + 1 in
        // both counts.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
        f << entry;
    }
    f << "trailer\n"
      << "<<\n"
      << "   /Size " << static_cast<long long>(f.offsets.size() + 1) << "\n"
      << "   /Root " << R + 1 << " 0 R\n"
      << ">>\n"
      << "startxref\n"
      << static_cast<long long>(xref) << "\n"
      << "%%EOF\n";
    // A member of a local object is not moved on return by itself; without the move the whole text
    // would be copied.
    return std::move(f.text);
}

// The text is built before the target is touched, so an exception from toString leaves the old
// file as it was. message is set only when the result is false.
bool PDF::writeToFile(const std::string& path, std::string& message) const {
    const std::string text = toString();
    // Beside the old report and renamed over it once it is whole on the disk.
    vastrelUtils::FileReplacement out(path);
    if (!out.opened()) {
        message = "Could not open file: [" + path + "]";
        return false;
    }
    out.put(text);
    if (!out.commit()) {
        message = "Could not write file: [" + path + "]";
        return false;
    }
    return true;
}
