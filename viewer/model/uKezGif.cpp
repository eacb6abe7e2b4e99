/*
 * Writes an animated GIF picture by picture. The constructor puts out the header and the loop
 * block, AddFrame appends a picture with its own 256-colour table, and Close ends the file and
 * commits it. The screen size is the largest width and height added, so Close goes back to fill it
 * in. TLzw packs the pixels as plain 9-bit codes with regular clears and does not search for
 * repeated runs, which costs size but keeps the coder simple.
 */
#include "uKezGif.h"

#include <QImage>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace {

// With 8-bit pixels the codes 0 to 255 are colours, so clear and end follow them and codes start
// at 9 bits.
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kCodeBits = 9;
// Bits of one full sub-block.
constexpr int kBlockBits = 255 * 8;

// Low byte first, as GIF stores its numbers.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

uint32_t ColourKey(uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Blue weighs most, then green, then red: 0xFF0000 gives 255 and 0x0000FF gives 16711680. Used
    // only as a sort order.
    return r + 256 * g + 65536 * b;
}

}  // namespace

// ---- LZW ----

TLzw::TLzw(std::vector<uint8_t>& out) : out_(out) { out_.push_back(8); }

void TLzw::Emit(int code) {
    if (count_ == 0) {
        PutCode(kClearCode);
        count_ = 1;
    }
    PutCode(code);
    // A decoder adds an entry per code after the first following a clear: clearing every
    // 254 codes keeps its table below 512 and its codes 9 bits wide.
    if (++count_ == 255) count_ = 0;
}

void TLzw::PutCode(int code) {
    // Codes are packed from the lowest bit up: at bit 9, code 5 goes into byte 1 shifted by 1, as
    // 10. A code starts at bit 2039 at the latest, in byte 254, so the four bytes touched reach
    // index 257 and the buffer must hold them.
    const int byte = bitPos_ / 8;
    const uint32_t shifted = static_cast<uint32_t>(code) << (bitPos_ % 8);
    for (int i = 0; i < 4; ++i) buffer_[static_cast<std::size_t>(byte + i)] |= static_cast<uint8_t>(shifted >> (8 * i));
    bitPos_ += kCodeBits;
    if (bitPos_ >= kBlockBits) FlushBlock();
}

void TLzw::FlushBlock() {
    if (bitPos_ == 0) return;
    if (bitPos_ <= kBlockBits) {
        // A last byte that is only partly filled is written whole, its spare bits 0.
        const int n = bitPos_ / 8 + (bitPos_ % 8 ? 1 : 0);
        out_.push_back(static_cast<uint8_t>(n));
        out_.insert(out_.end(), buffer_.begin(), buffer_.begin() + n);
        buffer_.fill(0);
        bitPos_ = 0;
        return;
    }
    // A code straddles the block's end: its first bits go on in the next block.
    out_.push_back(255);
    out_.insert(out_.end(), buffer_.begin(), buffer_.begin() + 255);
    // At most 8 bits pass the end, so one byte carries them all. After 227 codes bitPos_ is 2043
    // and 3 bits go on.
    const uint8_t carried = buffer_[255];
    buffer_.fill(0);
    buffer_[0] = carried;
    bitPos_ -= kBlockBits;
}

void TLzw::Finish() {
    // The end code goes through Emit so that a clear that is due comes before it. FlushBlock
    // writes nothing when no bits wait, as a block of length 0 is the terminator added last.
    Emit(kEndCode);
    FlushBlock();
    out_.push_back(0);
}

// ---- the file ----

TKezGif::TKezGif(const std::string& fileName, int32_t delayMs) : file_(QString::fromStdString(fileName)), delay_(delayMs) {
    if (!file_.open(QIODevice::WriteOnly))
        throw EKezGif("Cannot create the file " + fileName + ": " + file_.errorString().toStdString());
    std::vector<uint8_t> head{'G', 'I', 'F', '8', '9', 'a'};
    Put16(head, 0);  // the screen size, known at Close
    Put16(head, 0);
    head.insert(head.end(), {0x70, 0, 0});
    head.insert(head.end(), {0x21, 0xFF, 0x0B});
    for (char c : std::string("NETSCAPE2.0")) head.push_back(static_cast<uint8_t>(c));
    // The loop count 0 in this block means that the animation repeats without end.
    head.insert(head.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
    Write(head);
}

TKezGif::~TKezGif() = default;

void TKezGif::Write(const std::vector<uint8_t>& bytes) {
    const auto n = static_cast<qint64>(bytes.size());
    if (file_.write(reinterpret_cast<const char*>(bytes.data()), n) != n)
        throw EKezGif("Cannot write the file " + file_.fileName().toStdString() + ": " +
                      file_.errorString().toStdString());
}

void TKezGif::AddFrame(const QImage& bitmap, const TKezGifPalette& palette) {
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        throw EKezGif("A picture without pixels cannot be added to an animation");
    // The file stores sizes in 16 bits.
    if (bitmap.width() > 0xFFFF || bitmap.height() > 0xFFFF) throw EKezGif("A picture too large for an animation");
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB32);
    const auto w = static_cast<uint16_t>(rgb.width()), h = static_cast<uint16_t>(rgb.height());

    std::vector<uint8_t> out{0x21, 0xF9, 0x04, 0x08};
    out.reserve(32 + 3 * 256);
    // GIF counts delays in hundredths of a second: 125 ms becomes 12, and a negative delay 0.
    Put16(out, static_cast<uint32_t>(std::max<int32_t>(0, delay_) / 10));
    out.push_back(0x00);
    out.push_back(0x00);
    out.push_back(0x2C);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, w);
    Put16(out, h);
    // Announces a colour table of 256 entries for this picture alone, so BuildPalette has to fill
    // them all.
    out.push_back(0x87);
    int count = 0;
    const TKezGifPalette table = BuildPalette(rgb, palette, count);
    for (uint32_t c : table) out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});

    std::unordered_map<uint32_t, int> exact;
    // Only the first count entries are real colours; the rest repeat the last one.
    for (int i = 0; i < count; ++i) exact.emplace(table[static_cast<std::size_t>(i)], i);
    {
        TLzw lzw(out);
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // The top byte is masked off, since the table's colours do not have it.
                const uint32_t c = line[x] & 0xFFFFFFu;
                const auto it = exact.find(c);
                lzw.Emit(it != exact.end() ? it->second : FindColor(table, count, c));
            }
        }
        lzw.Finish();
    }
    // The picture is put together in memory and written at once; the screen size grows only after
    // that has succeeded.
    Write(out);
    width_ = std::max(width_, w);
    height_ = std::max(height_, h);
}

void TKezGif::Close() {
    if (closed_) return;
    Write({0x3B});
    std::vector<uint8_t> size;
    Put16(size, width_);
    Put16(size, height_);
    // The size follows the six bytes of the signature.
    if (!file_.seek(6)) throw EKezGif("Cannot write the file " + file_.fileName().toStdString());
    Write(size);
    if (!file_.commit())
        throw EKezGif("Cannot write the file " + file_.fileName().toStdString() + ": " +
                      file_.errorString().toStdString());
    closed_ = true;
}

TKezGifPalette TKezGif::BuildPalette(const QImage& bitmap, const TKezGifPalette& palette, int& count) {
    const QImage rgb = bitmap.format() == QImage::Format_RGB32 ? bitmap : bitmap.convertToFormat(QImage::Format_RGB32);
    const std::unordered_set<uint32_t> own(palette.begin(), palette.end());
    std::vector<uint32_t> a, b;  // in the caller's palette, and the others
    std::unordered_set<uint32_t> seen;
    for (int y = 0; y < rgb.height() && (a.size() < 256 || b.size() < 256); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const uint32_t c = line[x] & 0xFFFFFFu;
            if (seen.count(c)) continue;
            std::vector<uint32_t>& list = own.count(c) ? a : b;
            // Each list stops at 256, as no more could be kept. Earlier rows therefore decide
            // which colours get in.
            if (list.size() >= 256) continue;
            list.push_back(c);
            seen.insert(c);
        }
    }
    // The caller's colours go first, but up to 32 places are kept for the others. 250 and 20
    // become 236 and 20; 240 and 100 become 224 and 32; 100 and 200 become 100 and 156.
    if (a.size() + b.size() > 256) {
        if (b.size() <= 32) {
            a.resize(256 - b.size());
        } else if (a.size() > 224) {
            a.resize(224);
            b.resize(32);
        } else {
            b.resize(256 - a.size());
        }
    }
    std::vector<uint32_t> kept = a;
    kept.insert(kept.end(), b.begin(), b.end());
    std::sort(kept.begin(), kept.end(), [](uint32_t x, uint32_t y) { return ColourKey(x) < ColourKey(y); });
    count = static_cast<int>(kept.size());
    TKezGifPalette table{};
    // Fills the table up with the last colour; a picture without pixels gives zeros and a count of
    // 0.
    for (std::size_t i = 0; i < 256; ++i) table[i] = kept.empty() ? 0 : kept[std::min(i, kept.size() - 1)];
    return table;
}

int TKezGif::FindColor(const TKezGifPalette& table, int count, uint32_t colour) {
    int best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = table[static_cast<std::size_t>(i)];
        if (c == colour) return i;
        const int dr = r - int((c >> 16) & 0xFF), dg = g - int((c >> 8) & 0xFF), db = b - int(c & 0xFF);
        // Squared distance weighted by channel: a difference of 10 costs 5900 in green but 1100 in
        // blue. On a tie the lower index stays.
        const int64_t d = 30LL * dr * dr + 59LL * dg * dg + 11LL * db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}
