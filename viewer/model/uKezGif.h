#pragma once
// The animated GIF of a series as the view shows it: GIF89a that loops forever, one
// picture per frame with a local table of at most 256 colours, each shown for the same
// delay. The image data is valid LZW that any reader decodes but is not compressed: every
// pixel is one 9-bit code, with a clear code before every 254 of them, so no dictionary
// is kept and memory stays small.
//
// The file is written beside its final name and takes that name only at Close, so a
// failed or abandoned save leaves no half-written animation.
#include <QSaveFile>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QImage;

// Raised for a file that cannot be created or written, or a picture without pixels.
class EKezGif : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One colour as 0xRRGGBB.
using TKezGifPalette = std::array<uint32_t, 256>;

// The image-data coder of one picture: minimum code size 8, then 9-bit codes in
// sub-blocks of at most 255 bytes, then the block terminator (written by Finish).
class TLzw {
public:
    explicit TLzw(std::vector<uint8_t>& out);
    void Emit(int code);
    // The end code, the last block and the terminator.
    void Finish();

private:
    void PutCode(int code);
    void FlushBlock();

    std::vector<uint8_t>& out_;
    int count_ = 0;  // codes since the last clear code
    std::array<uint8_t, 259> buffer_{};
    int bitPos_ = 0;
};

class TKezGif {
public:
    // Opens the file (replacing an existing one at Close) and writes the head; EKezGif
    // when it cannot be opened.
    TKezGif(const std::string& fileName, int32_t delayMs);
    // Without Close the file is not written.
    ~TKezGif();
    TKezGif(const TKezGif&) = delete;
    TKezGif& operator=(const TKezGif&) = delete;

    // Appends one picture; the palette's colours (those the view renders with) are kept
    // first when the picture holds more than 256 colours. EKezGif for an empty picture.
    void AddFrame(const QImage& bitmap, const TKezGifPalette& palette);
    // Patches the screen size, appends the trailer and puts the file in place.
    void Close();

    uint16_t Width() const { return width_; }
    uint16_t Height() const { return height_; }

    // The colour table of a picture: the kept colours sorted by red + 256 green + 65536
    // blue, the rest filled with the last; count is the number in use.
    static TKezGifPalette BuildPalette(const QImage& bitmap, const TKezGifPalette& palette, int& count);
    // The entry equal to the colour, else the nearest by 30 dR^2 + 59 dG^2 + 11 dB^2 (the
    // lowest index of equals), among the first count entries.
    static int FindColor(const TKezGifPalette& table, int count, uint32_t colour);

private:
    void Write(const std::vector<uint8_t>& bytes);

    QSaveFile file_;
    int32_t delay_;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    bool closed_ = false;
};
