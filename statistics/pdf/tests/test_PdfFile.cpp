// The file text of documents (objects, cross-reference table, trailer), writing it, and
// what qpdf and poppler's tools make of it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>

#include "PdfTestUtil.h"
#include "TempDir.h"
#include "pdf/PDF.h"

namespace fs = std::filesystem;

namespace {

// "N 0 obj" of each object as it appears in the text, with its offset.
std::map<int, size_t> ObjectOffsets(const std::string& file) {
    // Goes through the text one line at a time and keeps those that consist of digits followed by
    // " 0 obj". If a number appeared twice, the later offset would replace the earlier one and the
    // map would be one entry short, which the count in ExpectConsistentXref then reports.
    std::map<int, size_t> out;
    for (size_t start = 0; start < file.size(); start = file.find('\n', start) + 1) {
        size_t digits = start;
        while (digits < file.size() && std::isdigit(static_cast<unsigned char>(file[digits]))) ++digits;
        if (digits > start && file.compare(digits, 7, " 0 obj\n") == 0)
            out[std::stoi(file.substr(start, digits - start))] = start;
        // After the last line find returns npos, and npos + 1 wraps to 0. Without this exit a text
        // that does not end in a newline would be scanned again from the start without end.
        if (file.find('\n', start) == std::string::npos) break;
    }
    return out;
}

// The dictionary text of object n.
std::string ObjectText(const std::string& file, int n) {
    const std::string head = std::to_string(n) + " 0 obj\n";
    // The newline in front keeps a search for object 5 from stopping at "15 0 obj". It is skipped
    // again below, so the result starts with the number and runs through the line "endobj", whose
    // 7 characters with the newline are added to the position found.
    size_t pos = file.find("\n" + head);
    if (pos == std::string::npos) return "<missing>";
    pos += 1;
    return file.substr(pos, file.find("endobj\n", pos) + 7 - pos);
}

// Checks the cross-reference table and trailer against the objects really written.
void ExpectConsistentXref(const std::string& file, int expectedSize, int expectedRoot) {
    // Works from the end of the file, as a PDF reader does: the trailer gives the offset of the
    // table, and the table gives the offset of each object. The function returns void because the
    // ASSERT macros need that; a failed one leaves this function, not the calling test.
    const size_t xref = file.rfind("\nxref\n") + 1;
    ASSERT_NE(xref, std::string::npos);
    const std::string tail = file.substr(xref);
    const std::string expectedTrailer = "trailer\n<<\n   /Size " + std::to_string(expectedSize) + "\n   /Root " +
                                        std::to_string(expectedRoot) + " 0 R\n>>\nstartxref\n" +
                                        std::to_string(xref) + "\n%%EOF\n";
    ASSERT_GE(tail.size(), expectedTrailer.size());
    EXPECT_EQ(tail.substr(tail.size() - expectedTrailer.size()), expectedTrailer);
    const std::string head = "xref\n0 " + std::to_string(expectedSize) + "\n";
    ASSERT_EQ(tail.substr(0, head.size()), head);
    const auto offsets = ObjectOffsets(file);
    // Size also counts entry 0, the head of the free list, so there is one object fewer. Together
    // with the lookup of each number from 1 up below, this shows that the numbers have no gaps.
    ASSERT_EQ(static_cast<int>(offsets.size()), expectedSize - 1);
    size_t pos = head.size();
    for (int i = 0; i < expectedSize; ++i) {
        // An entry has exactly 20 bytes: ten digits of offset, a blank, five digits of generation,
        // a blank, the letter, then a blank and a newline. Readers compute the place of an entry
        // from this length, so the blank before the newline must stay.
        const std::string entry = tail.substr(pos, 20);
        pos += 20;
        if (i == 0) {
            EXPECT_EQ(entry, "0000000000 65535 f \n");
            continue;
        }
        char expected[32];
        std::snprintf(expected, sizeof expected, "%010zu 00000 n \n", offsets.at(i));
        EXPECT_EQ(entry, expected) << "object " << i;
    }
    // The table has to end right after its last entry, so an extra entry is noticed here.
    EXPECT_EQ(tail.substr(pos, 8), "trailer\n");
}

// Fixes the order of the objects that the other tests count on: fonts 1 to 14, then resources,
// catalog and page tree, each moved up by the number of images. An open page with nothing on it is
// left out, hence a count of 0. Size 18 is 17 objects and the free entry, and the root is the
// catalog.
TEST(PdfFile, EmptyDocument) {
    const std::string file = PDF().toString();
    // The header takes 10 bytes, which is why the first font has offset 10 in the table.
    EXPECT_EQ(file.substr(0, 10), "%PDF-1.2\n\n");
    EXPECT_EQ(ObjectText(file, 1),
              "1 0 obj\n<<\n   /Type     /Font\n   /Subtype  /Type1\n   /BaseFont /Courier\n"
              "   /Encoding /WinAnsiEncoding\n>>\nendobj\n");
    EXPECT_NE(ObjectText(file, 14).find("   /BaseFont /ZapfDingbats\n"), std::string::npos);
    std::string resources = "15 0 obj\n<<\n   /Font <<\n";
    for (int j = 1; j <= 14; ++j) resources += "      /F" + std::to_string(j) + " " + std::to_string(j) + " 0 R\n";
    resources += "   >>\n>>\nendobj\n";
    EXPECT_EQ(ObjectText(file, 15), resources);
    EXPECT_EQ(ObjectText(file, 16), "16 0 obj\n<<\n   /Type /Catalog\n   /Pages 17 0 R\n>>\nendobj\n");
    EXPECT_EQ(ObjectText(file, 17),
              "17 0 obj\n<<\n   /Type /Pages\n   /MediaBox [ 0 0 612 792 ]\n   /Count 0\n   /Kids [ ]\n>>\nendobj\n");
    EXPECT_EQ(ObjectText(file, 18), "<missing>");
    ExpectConsistentXref(file, 18, 16);
    // The first entry after the free one is the font right after the header line.
    EXPECT_NE(file.find("xref\n0 18\n0000000000 65535 f \n0000000010 00000 n \n"), std::string::npos);
}

TEST(PdfFile, OnePageWithALine) {
    PDF doc;
    doc.drawLine(0, 0, 100, 50);
    const std::string file = doc.toString();
    EXPECT_NE(ObjectText(file, 17).find("   /Count 1\n   /Kids [ 18 0 R ]\n"), std::string::npos);
    EXPECT_EQ(ObjectText(file, 18),
              "18 0 obj\n<<\n   /Type /Page\n   /Parent 17 0 R\n   /Contents 19 0 R\n   /Resources 15 0 R\n>>\nendobj\n");
    // Length covers the 17 bytes of the three lines. The newline that the writer puts before
    // "endstream" is not part of the data and must not be counted.
    const std::string data = "0 0 m\n100 50 l\nS\n";
    EXPECT_EQ(ObjectText(file, 19), "19 0 obj\n<<\n   /Length " + std::to_string(data.size()) + "\n>>\nstream\n" +
                                        data + "\nendstream\nendobj\n");
    ExpectConsistentXref(file, 20, 16);
}

// Images get their numbers when processed, because the page content names them before the file is
// written. Two images take 15 and 16 and move the rest up: resources 17, catalog 18, page tree 19,
// then both pages, 20 and 21, and after them their contents, 22 and 23. The third page is open and
// empty and gets no object.
TEST(PdfFile, TwoImagesAndAnEmptyCurrentPage) {
    PDF doc;
    const RGB grey{128, 128, 128};
    const ImageInfo a = doc.processImage({{grey}});
    const ImageInfo b = doc.processImage({{grey, grey}, {grey, grey}});
    EXPECT_EQ(a.objectNumber, 15);
    EXPECT_EQ(a.name, "/Img15");
    EXPECT_EQ(b.objectNumber, 16);
    EXPECT_EQ(b.name, "/Img16");
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.height, 2);
    doc.showImage(a, 0, 0);
    doc.newPage();
    doc.showImage(b, 0, 0);
    doc.newPage();
    const std::string file = doc.toString();
    EXPECT_NE(ObjectText(file, 17).find("   /XObject <<\n      /Img15 15 0 R\n      /Img16 16 0 R\n   >>\n"),
              std::string::npos);
    EXPECT_NE(ObjectText(file, 18).find("   /Pages 19 0 R\n"), std::string::npos);
    EXPECT_NE(ObjectText(file, 19).find("   /Count 2\n   /Kids [ 20 0 R 21 0 R ]\n"), std::string::npos);
    EXPECT_NE(ObjectText(file, 20).find("   /Contents 22 0 R\n   /Resources 17 0 R\n"), std::string::npos);
    EXPECT_NE(ObjectText(file, 21).find("   /Contents 23 0 R\n"), std::string::npos);
    EXPECT_NE(ObjectText(file, 23).find("stream\nq 2 0 0 2 0 0 cm /Img16 Do Q\n\nendstream\n"), std::string::npos);
    EXPECT_EQ(ObjectText(file, 24), "<missing>");
    ExpectConsistentXref(file, 24, 18);
}

// An empty page counts once newPage has finished it. The page opened by that call is empty as well
// but still current, so the file has one page, with a stream of length 0.
TEST(PdfFile, EmptyFinishedPagesAreKept) {
    PDF doc;
    doc.newPage();
    const std::string file = doc.toString();
    EXPECT_NE(ObjectText(file, 17).find("   /Count 1\n   /Kids [ 18 0 R ]\n"), std::string::npos);
    EXPECT_EQ(ObjectText(file, 19), "19 0 obj\n<<\n   /Length 0\n>>\nstream\n\nendstream\nendobj\n");
    ExpectConsistentXref(file, 20, 16);
}

// Pixels are deflated and written in base 85: the stream decodes (by qpdf) to the RGB
// bytes, rows top first, and its stated length is that of the text between "stream"
// and "endstream".
TEST(PdfFile, ImagePixelsDeflated) {
    orvextest::TempDir dir;
    // DecodedStream gets this path as a place for its working file.
    const std::string scratch = dir.file("image.pdf");
    struct Case {
        std::string name;
        std::vector<std::vector<RGB>> rows;
        // Three bytes a pixel, so 6 for two pixels and 18 for six. The cases give these lengths
        // explicitly, because a string built from the literal alone would end at its first zero
        // byte.
        std::string bytes;
    };
    const Case cases[] = {
        {"red and blue", {{{255, 0, 0}, {0, 0, 255}}}, std::string("\xff\0\0\0\0\xff", 6)},
        {"two rows",
         {{{1, 2, 3}, {0xab, 0xcd, 0xef}, {0, 0, 0}}, {{10, 11, 12}, {254, 255, 16}, {9, 9, 9}}},
         std::string("\x01\x02\x03\xab\xcd\xef\0\0\0\x0a\x0b\x0c\xfe\xff\x10\x09\x09\x09", 18)},
        {"no rows", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDF doc;
        doc.processImage(c.rows);
        const std::string file = doc.toString();
        const std::string text = ObjectText(file, 15);
        // The width comes from the first row, so a picture without rows is 0 by 0 and must still
        // give a valid object.
        const size_t w = c.rows.empty() ? 0 : c.rows.front().size();
        EXPECT_EQ(text.find("   /Width             " + std::to_string(w) + "\n   /Height            " +
                            std::to_string(c.rows.size()) +
                            "\n   /BitsPerComponent  8\n   /ColorSpace        /DeviceRGB\n"
                            "   /Filter            [ /ASCII85Decode /FlateDecode ]\n   /Length            "),
                  text.find("   /Width")) << text;
        // Skips the 7 characters of "stream" and its newline. The data ends before the newline in
        // front of "endstream", the same rule as for page contents.
        const size_t start = text.find("stream\n") + 7, end = text.find("\nendstream\n");
        ASSERT_LT(start, end);
        EXPECT_NE(text.find("   /Length            " + std::to_string(end - start) + "\n"), std::string::npos);
        // The two characters that end base 85 data; a decoder stops there.
        EXPECT_EQ(text.substr(end - 2, 2), "~>");
        EXPECT_EQ(pdftest::DecodedStream(file, 15, scratch), c.bytes);
        // Nothing was drawn, so there is no page, but the image is written all the same: fonts,
        // image 15, resources 16, catalog 17 and page tree 18, which makes a size of 19.
        ExpectConsistentXref(file, 19, 17);
    }

    // A picture of 780 x 700 pixels, mostly one colour as a plot is: every pixel comes
    // back, in a fraction of the six characters a pixel that hexadecimal digits took.
    std::vector<std::vector<RGB>> plot(700, std::vector<RGB>(780, RGB{255, 255, 255}));
    std::string want;
    for (size_t y = 0; y < plot.size(); ++y) {
        for (size_t x = 0; x < plot[y].size(); ++x) {
            // Scattered pixels and a band of nine full rows, 301 to 309, in a second colour. The
            // diagonal set next overrides both with changing colours, so the bytes for comparison
            // are taken after both steps.
            if ((x * 7 + y * 3) % 97 == 0 || (y > 300 && y < 310)) plot[y][x] = RGB{44, 66, 0};
            if (x == y) plot[y][x] = RGB{static_cast<unsigned char>(x % 256), 0, static_cast<unsigned char>(y % 200)};
            want += static_cast<char>(plot[y][x].r);
            want += static_cast<char>(plot[y][x].g);
            want += static_cast<char>(plot[y][x].b);
        }
    }
    PDF doc;
    doc.processImage(plot);
    const std::string file = doc.toString();
    // A twentieth of the hexadecimal size: 780 * 700 * 6 / 20 = 163800 bytes for the whole file,
    // against 1638000 bytes of raw pixels.
    EXPECT_LT(file.size(), 780u * 700u * 6u / 20u);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of more than a
    // million bytes.
    EXPECT_TRUE(pdftest::DecodedStream(file, 15, scratch) == want);
    // Base 85 uses printable characters, so the object must be plain text throughout. ASSERT stops
    // at the first wrong byte instead of reporting thousands.
    for (char c : ObjectText(file, 15)) ASSERT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << int(c);
}

TEST(PdfFile, WritesTheFileAndReplacesAnOldOne) {
    orvextest::TempDir dir;
    const std::string path = dir.file("out.pdf");
    orvextest::WriteAll(path, "old content that is longer than nothing");
    PDF doc;
    doc.drawRect(1, 2, 3, 4);
    // A value of its own shows that a successful write leaves the caller's message alone.
    std::string message = "untouched";
    ASSERT_TRUE(doc.writeToFile(path, message));
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(orvextest::ReadAll(path), doc.toString());
    // Only the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PdfFile, UnopenablePathReportsAndLeavesNoFile) {
    orvextest::TempDir dir;
    // The folder "missing" does not exist, and writeToFile is expected to fail rather than create
    // it.
    const std::string path = dir.file("missing/out.pdf");
    std::string message;
    EXPECT_FALSE(PDF().writeToFile(path, message));
    EXPECT_EQ(message, "Could not open file: [" + path + "]");
    EXPECT_FALSE(fs::exists(path));
}

// A disk that fills up while the file is written: the write fails, the call says so and
// neither a partial file nor the temporary file is left; the old file stays whole.
TEST(PdfFile, FailedWriteIsReportedAndLeavesTheOldFile) {
    orvextest::TempDir dir;
    const std::string path = dir.file("full.pdf");
    orvextest::WriteAll(path, "previous report");
    // The write runs in a child process because a lowered file size limit cannot be raised again
    // by an ordinary process and would hit the tests that follow. The child reports its result
    // through its exit code.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The file size limit stands in for a full disk: writes past it fail.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        PDF doc;
        // Noise does not deflate: the file outgrows the limit.
        std::vector<std::vector<RGB>> noise(100, std::vector<RGB>(100));
        // A fixed start value gives the same noise in each run. The 30000 bytes of pixels become
        // about 37500 characters in base 85, well past the limit of 4096.
        unsigned state = 1;
        for (auto& row : noise)
            for (RGB& p : row) {
                state = state * 1103515245u + 12345u;
                p = RGB{static_cast<unsigned char>(state >> 24), static_cast<unsigned char>(state >> 16),
                        static_cast<unsigned char>(state >> 8)};
            }
        doc.processImage(noise);
        std::string message;
        const bool ok = doc.writeToFile(path, message);
        // Exit code 0 means that the failure was reported with the right message, 1 that the call
        // claimed success, 2 that the message was different. _exit skips destructors and exit
        // handlers, so the child does not clean up or finish the test run in place of its parent.
        _exit(ok ? 1 : message == "Could not write file: [" + path + "]" ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Fails if a signal ended the child, for which WEXITSTATUS would have no meaning.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(orvextest::ReadAll(path), "previous report");
    // A single entry means that the old report is there and no temporary file stayed beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A sample report page: lines, shapes, text in several fonts, an image shown twice, and
// a second page.
PDF SampleDocument() {
    PDF doc;
    doc.setFont(PDF::TIMES_ROMAN, 12);
    doc.showTextXY("f(x)", 50, 700);
    doc.showTextXY("back\\slash", 50, 680);
    // The font changes while the text object of the lines above is still open, which PDF allows.
    // The first path or colour call after the texts is what closes it.
    doc.setFont(PDF::HELVETICA_BOLD, 14);
    doc.rightJustifyTextXY("Right edge", 560, 660);
    doc.setLineColor(200, 0, 0);
    doc.setLineWidth(2);
    doc.drawRect(40, 40, 532, 712);
    doc.setFillColor(0, 0, 255);
    doc.fillCircle(300, 400, 40);
    doc.drawEllipse(300, 300, 60, 20);
    doc.fillPolygon({{100, 100}, {150, 100}, {125, 150}});
    std::vector<std::vector<RGB>> gradient(30, std::vector<RGB>(40));
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c)
            gradient[r][c] = RGB{static_cast<unsigned char>(c * 6), static_cast<unsigned char>(r * 8), 100};
    const ImageInfo img = doc.processImage(gradient);
    doc.showImage(img, 100, 500, 2.0);
    // Processed but not shown on a page. It is written as an object, and the listing of shown
    // images in the test below must not contain it.
    doc.processImage({{{1, 2, 3}}, {{4, 5, 6}}});
    doc.newPage();
    // Needed again because newPage has dropped the font; without it the text would have no font on
    // this page.
    doc.setFont(PDF::COURIER, 10);
    doc.showTextXY("Second page", 72, 720);
    doc.showImage(img, 72, 600);
    return doc;
}

// Lets independent readers judge the file: qpdf its syntax and streams, pdfinfo the page count and
// size, pdftotext the texts, pdfimages the images. It needs these programs installed, and they are
// started by name.
TEST(PdfFile, SampleDocumentPassesQpdfAndPoppler) {
    orvextest::TempDir dir;
    const std::string path = dir.file("sample.pdf");
    std::string message;
    ASSERT_TRUE(SampleDocument().writeToFile(path, message)) << message;

    std::string out;
    EXPECT_EQ(pdftest::Run({"qpdf", "--check", path}, &out, true), 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;

    ASSERT_EQ(pdftest::Run({"pdfinfo", path}, &out), 0);
    EXPECT_EQ(pdftest::InfoField(out, "Pages"), "2") << out;
    EXPECT_EQ(pdftest::InfoField(out, "Page size"), "612 x 792 pts (letter)") << out;

    // The options limit the output to the first page, and "-" sends it to standard output. Finding
    // the parentheses and the backslash as they were passed in shows that the escapes are undone
    // by a reader.
    ASSERT_EQ(pdftest::Run({"pdftotext", "-f", "1", "-l", "1", path, "-"}, &out), 0);
    EXPECT_NE(out.find("f(x)"), std::string::npos) << out;
    EXPECT_NE(out.find("back\\slash"), std::string::npos) << out;
    EXPECT_NE(out.find("Right edge"), std::string::npos) << out;
    ASSERT_EQ(pdftest::Run({"pdftotext", "-f", "2", "-l", "2", path, "-"}, &out), 0);
    EXPECT_NE(out.find("Second page"), std::string::npos) << out;

    ASSERT_EQ(pdftest::Run({"pdfimages", "-list", path}, &out), 0);
    // One row per shown image.
    EXPECT_EQ(pdftest::ImageRows(out), (std::vector<std::string>{"1:40x30 rgb", "2:40x30 rgb"})) << out;

    // Text operators only inside text objects, paths and images only outside them.
    const auto streams = pdftest::PageStreams(orvextest::ReadAll(path));
    // Also keeps the loop below from passing because it found no streams to look at.
    ASSERT_EQ(streams.size(), 2u);
    for (const std::string& stream : streams) EXPECT_EQ(pdftest::MisplacedOperator(stream), "") << stream;
}

// The size stands once, in the page tree object, and the pages inherit it. 595 by 842 differs from
// the default of 612 by 792 in both directions, so a swapped or ignored value shows up.
TEST(PdfFile, PageSizeGoesToTheMediaBox) {
    orvextest::TempDir dir;
    const std::string path = dir.file("a4.pdf");
    PDF doc(595, 842);
    doc.drawLine(0, 0, 595, 842);
    std::string message, out;
    ASSERT_TRUE(doc.writeToFile(path, message));
    ASSERT_EQ(pdftest::Run({"pdfinfo", path}, &out), 0);
    EXPECT_EQ(pdftest::InfoField(out, "Page size"), "595 x 842 pts (A4)") << out;
    EXPECT_EQ(pdftest::Run({"qpdf", "--check", path}, &out, true), 0) << out;
}

}  // namespace
