// The animated GIF writer: the bytes of its head, picture blocks and image data against
// hand-worked goldens, the colour table of crowded pictures, and files that Pillow and
// ImageMagick decode to the same pixels, delays and loop.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "uKezGif.h"

namespace {

using orvextest::ReadAll;
using orvextest::TempDir;

std::vector<uint8_t> Bytes(const std::string& path) {
    const std::string s = ReadAll(path);
    return {s.begin(), s.end()};
}

TKezGifPalette Grey() {
    TKezGifPalette p{};
    for (uint32_t i = 0; i < 256; ++i) p[i] = i * 0x010101u;
    return p;
}

QImage Filled(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// The picture blocks of a file: (offset of the image descriptor, offset of the image data).
struct Picture {
    std::size_t descriptor = 0;
    std::size_t data = 0;
};

// Walks the file as a reader does; fails the test on a structure it does not expect.
std::vector<Picture> Pictures(const std::vector<uint8_t>& f) {
    std::vector<Picture> out;
    std::size_t p = 13;
    while (p < f.size() && f[p] != 0x3B) {
        if (f[p] == 0x21) {
            p += 2;
            while (f.at(p) != 0) p += f[p] + 1u;
            ++p;
        } else if (f[p] == 0x2C) {
            Picture pic;
            pic.descriptor = p;
            p += 10 + 768;
            pic.data = p;
            ++p;  // code size
            while (f.at(p) != 0) p += f[p] + 1u;
            ++p;
            out.push_back(pic);
        } else {
            ADD_FAILURE() << "unexpected byte " << int(f[p]) << " at " << p;
            return out;
        }
    }
    EXPECT_EQ(p + 1, f.size()) << "the trailer ends the file";
    return out;
}

// The sub-block lengths and the 9-bit codes of one picture's image data.
void Codes(const std::vector<uint8_t>& f, std::size_t data, std::vector<int>& lengths, std::vector<int>& codes) {
    EXPECT_EQ(f.at(data), 8);
    std::vector<uint8_t> bytes;
    std::size_t p = data + 1;
    while (f.at(p) != 0) {
        lengths.push_back(f[p]);
        bytes.insert(bytes.end(), f.begin() + long(p) + 1, f.begin() + long(p) + 1 + f[p]);
        p += f[p] + 1u;
    }
    for (std::size_t bit = 0; bit + 9 <= bytes.size() * 8; bit += 9) {
        int code = 0;
        for (int k = 0; k < 9; ++k) code |= ((bytes[(bit + k) / 8] >> ((bit + k) % 8)) & 1) << k;
        codes.push_back(code);
        if (code == 257) break;
    }
}

std::string RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

TEST(Gif, OnePixelFileByteForByte) {
    TempDir dir;
    const std::string path = dir.file("one.gif");
    {
        TKezGif gif(path, 250);
        gif.AddFrame(Filled(1, 1, qRgb(10, 20, 30)), Grey());
        gif.Close();
    }
    std::vector<uint8_t> expected{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x70, 0, 0,
                                  0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
                                  0x21, 0xF9, 4, 0x08, 25, 0, 0, 0,
                                  0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87};
    // One colour in use, the other 255 entries copies of it.
    for (int i = 0; i < 256; ++i) expected.insert(expected.end(), {10, 20, 30});
    // Clear 256, index 0, end 257: 27 bits, least significant first.
    expected.insert(expected.end(), {8, 4, 0x00, 0x01, 0x04, 0x04, 0, 0x3B});
    EXPECT_EQ(Bytes(path), expected);
}

TEST(Gif, ClearCodesEvery254PixelsAndFullSubBlocks) {
    struct Case {
        int pixels;
        std::vector<int> clearAt;  // positions of the clear codes in the code stream
    };
    // 254 pixels: the second clear comes right before the end code; 255: before the 255th pixel.
    const Case cases[] = {{254, {0, 255}}, {255, {0, 255}}, {600, {0, 255, 510}}, {1, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        TempDir dir;
        const std::string path = dir.file("a.gif");
        QImage img(c.pixels, 1, QImage::Format_RGB32);
        for (int x = 0; x < c.pixels; ++x) img.setPixel(x, 0, qRgb(x % 3 * 100, 0, 0));
        {
            TKezGif gif(path, 100);
            gif.AddFrame(img, Grey());
            gif.Close();
        }
        const std::vector<uint8_t> f = Bytes(path);
        const std::vector<Picture> pics = Pictures(f);
        ASSERT_EQ(pics.size(), 1u);
        std::vector<int> lengths, codes;
        Codes(f, pics[0].data, lengths, codes);
        std::vector<int> clears, pixels;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (codes[i] == 256)
                clears.push_back(int(i));
            else if (codes[i] != 257)
                pixels.push_back(codes[i]);
        }
        EXPECT_EQ(clears, c.clearAt);
        EXPECT_EQ(codes.back(), 257);
        ASSERT_EQ(int(pixels.size()), c.pixels);
        // Colours 0, 100 and 200 red sort as indexes 0, 1, 2.
        for (int x = 0; x < c.pixels; ++x) ASSERT_EQ(pixels[std::size_t(x)], x % 3) << x;
    }
}

TEST(Gif, LongImagesRunInFullSubBlocks) {
    TempDir dir;
    const std::string path = dir.file("long.gif");
    QImage img(100, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) img.setPixel(x, y, qRgb(x, y, 7));
    {
        TKezGif gif(path, 100);
        gif.AddFrame(img, Grey());
        gif.Close();
    }
    const std::vector<uint8_t> f = Bytes(path);
    std::vector<int> lengths, codes;
    Codes(f, Pictures(f).at(0).data, lengths, codes);
    // 4000 pixels, 16 clears and the end: 4017 codes of 9 bits.
    const int bits = 4017 * 9;
    ASSERT_EQ(int(lengths.size()), (bits + 2039) / 2040);
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 255) << i;
    EXPECT_EQ(lengths.back(), (bits % 2040 + 7) / 8);
    EXPECT_EQ(int(codes.size()), 4017);
}

TEST(Gif, DelaysInHundredthsAndTheScreenOfTheLargestSides) {
    for (const auto& [delay, written] : {std::pair{250, 25}, std::pair{255, 25}, std::pair{9, 0}, std::pair{1000, 100}}) {
        SCOPED_TRACE(delay);
        TempDir dir;
        const std::string path = dir.file("d.gif");
        {
            TKezGif gif(path, delay);
            gif.AddFrame(Filled(100, 80, qRgb(1, 2, 3)), Grey());
            gif.AddFrame(Filled(120, 60, qRgb(4, 5, 6)), Grey());
            gif.Close();
        }
        const std::vector<uint8_t> f = Bytes(path);
        EXPECT_EQ(f[6] | f[7] << 8, 120);
        EXPECT_EQ(f[8] | f[9] << 8, 80);
        const std::vector<Picture> pics = Pictures(f);
        ASSERT_EQ(pics.size(), 2u);
        for (const Picture& p : pics) {
            // The graphic control extension lies right before the descriptor.
            EXPECT_EQ(f[p.descriptor - 4] | f[p.descriptor - 3] << 8, written);
        }
        EXPECT_EQ(f[pics[1].descriptor + 5] | f[pics[1].descriptor + 6] << 8, 120);
        EXPECT_EQ(f[pics[1].descriptor + 7] | f[pics[1].descriptor + 8] << 8, 60);
    }
}

TEST(Gif, CrowdedPicturesKeepThePaletteColoursOutsideFirst) {
    // 280 grey colours of the palette... only 256 greys exist, so take the palette of
    // 256 distinct colours and pictures that mix them with colours outside it.
    TKezGifPalette pal{};
    for (uint32_t i = 0; i < 256; ++i) pal[i] = (i << 16) | 0x0000FF;  // red ramp, blue full
    struct Case {
        const char* name;
        int inside, outside;
        int keptInside, keptOutside;
    };
    const Case cases[] = {
        {"20 outside of 276", 256, 20, 236, 20},
        {"40 outside, 250 inside", 250, 40, 224, 32},
        {"100 outside, 200 inside", 200, 100, 200, 56},
        {"all fit", 100, 100, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> inside, outside;
        for (int i = 0; i < c.inside; ++i) inside.push_back(pal[std::size_t(i)]);
        for (int i = 0; i < c.outside; ++i) outside.push_back(0x00FF00u | uint32_t(i));  // green, never in the palette
        // Interleaved so the order of first appearance mixes both kinds.
        QImage img(c.inside + c.outside, 1, QImage::Format_RGB32);
        std::vector<uint32_t> order;
        std::size_t a = 0, b = 0;
        while (a < inside.size() || b < outside.size()) {
            if (a < inside.size()) order.push_back(inside[a++]);
            if (b < outside.size() && order.size() % 3 == 0) order.push_back(outside[b++]);
            if (a == inside.size() && b < outside.size()) order.push_back(outside[b++]);
        }
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, 0, 0xFF000000u | order[std::size_t(x)]);
        std::vector<uint32_t> firstInside, firstOutside;
        for (uint32_t colour : order) {
            if ((colour & 0xFF) == 0xFF && int(firstInside.size()) < c.keptInside) firstInside.push_back(colour);
            if ((colour & 0xFF00) == 0xFF00 && !((colour & 0xFF) == 0xFF) && int(firstOutside.size()) < c.keptOutside)
                firstOutside.push_back(colour);
        }
        int count = 0;
        const TKezGifPalette table = TKezGif::BuildPalette(img, pal, count);
        ASSERT_EQ(count, c.keptInside + c.keptOutside);
        std::set<uint32_t> got(table.begin(), table.begin() + count);
        std::set<uint32_t> want(firstInside.begin(), firstInside.end());
        want.insert(firstOutside.begin(), firstOutside.end());
        EXPECT_EQ(got, want);
        for (int i = 1; i < count; ++i) {
            auto key = [](uint32_t v) { return ((v >> 16) & 0xFF) + 256 * ((v >> 8) & 0xFF) + 65536 * (v & 0xFF); };
            ASSERT_LT(key(table[std::size_t(i - 1)]), key(table[std::size_t(i)])) << i;
        }
        for (int i = count; i < 256; ++i) EXPECT_EQ(table[std::size_t(i)], table[std::size_t(count - 1)]);
    }
}

TEST(Gif, DroppedColoursTakeTheNearestWeightedEntry) {
    TKezGifPalette table{};
    table[0] = 0x000000;
    table[1] = 0x0A0000;  // dR 10 away from black: weight 30
    table[2] = 0x00000A;  // dB 10 away: weight 11
    EXPECT_EQ(TKezGif::FindColor(table, 3, 0x000005), 0);  // equal distances to 0 and 2 -> lower index
    EXPECT_EQ(TKezGif::FindColor(table, 3, 0x050006), 2);
    EXPECT_EQ(TKezGif::FindColor(table, 3, 0x0A0000), 1);
    // Entries beyond the count are not searched.
    EXPECT_EQ(TKezGif::FindColor(table, 2, 0x00000A), 0);
}

TEST(Gif, PillowAndImageMagickDecodeTheAnimation) {
    TempDir dir;
    const std::string path = dir.file("series.gif");
    std::vector<QImage> frames;
    for (int k = 0; k < 3; ++k) {
        QImage img(37 + 10 * k, 29, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, Grey()[std::size_t((x * 7 + y * 3 + k * 40) % 256)] | 0xFF000000u);
        frames.push_back(img);
    }
    {
        TKezGif gif(path, 340);
        for (const QImage& img : frames) gif.AddFrame(img, Grey());
        gif.Close();
    }
    const std::string script = R"(
import sys
from PIL import Image, ImageSequence
im = Image.open(sys.argv[1])
print(im.n_frames, im.info.get('loop'), im.size[0], im.size[1])
for f in ImageSequence.Iterator(im):
    rgb = f.convert('RGB')
    px = list(rgb.getdata())
    print(f.info.get('duration'), rgb.size[0], rgb.size[1], ' '.join('%d' % r for (r, g, b) in px[:rgb.size[0] * 29]))
)";
    orvextest::WriteAll(dir.file("read.py"), script);
    const std::string out = RunTool("/usr/bin/python3", {QString::fromStdString(dir.file("read.py")), QString::fromStdString(path)});
    std::istringstream in(out);
    int n = 0, loop = -1, sw = 0, sh = 0;
    in >> n >> loop >> sw >> sh;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(loop, 0);
    EXPECT_EQ(sw, 57);
    EXPECT_EQ(sh, 29);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        int duration = 0, w = 0, h = 0;
        in >> duration >> w >> h;
        EXPECT_EQ(duration, 340);
        // Pillow pastes each picture on the logical screen.
        ASSERT_EQ(w, 57);
        std::vector<int> reds(std::size_t(w * h));
        for (int& r : reds) in >> r;
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < frames[std::size_t(k)].width(); ++x)
                ASSERT_EQ(reds[std::size_t(y * w + x)], qRed(frames[std::size_t(k)].pixel(x, y))) << x << "," << y;
    }
    const std::string id = RunTool("identify", {"-format", "%w %h %T %m\\n", QString::fromStdString(path)});
    EXPECT_EQ(id, "37 29 34 GIF\n47 29 34 GIF\n57 29 34 GIF\n");
}

TEST(Gif, NothingIsWrittenForAnEmptyPictureOrAnUnfinishedFile) {
    TempDir dir;
    const std::string path = dir.file("empty.gif");
    {
        TKezGif gif(path, 100);
        EXPECT_THROW(gif.AddFrame(QImage(), Grey()), EKezGif);
        EXPECT_THROW(gif.AddFrame(QImage(0, 5, QImage::Format_RGB32), Grey()), EKezGif);
        gif.AddFrame(Filled(2, 2, qRgb(9, 9, 9)), Grey());
        // Given up without Close: the file is not put in place.
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 0);
    // A folder that does not exist.
    EXPECT_THROW(TKezGif(dir.file("no/such/a.gif"), 100), EKezGif);
    // An old file stays whole until the new one is complete.
    orvextest::WriteAll(path, "old");
    {
        TKezGif gif(path, 100);
        gif.AddFrame(Filled(2, 2, qRgb(9, 9, 9)), Grey());
        EXPECT_EQ(ReadAll(path), "old");
        gif.Close();
    }
    EXPECT_EQ(Bytes(path).at(0), 'G');
}

}  // namespace
