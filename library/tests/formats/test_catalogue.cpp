// Catalogue star text lists and the photometric star catalogue files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/formats/Catalogue.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

// Makes a path one word for the shell; the text itself must not contain a single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs the body as a script with arg as sys.argv[1]. A failed assert ends python with a nonzero
// status, so 0 means that the checks held. The script stays in dir and is overwritten by the next
// call.
int Python(const TempDir& dir, const std::string& body, const std::string& arg) {
    const std::string script = dir.file("py_helper.py");
    WriteAll(script, "import struct, sys\n" + body + "\n");
    return std::system(("/usr/bin/python3 " + Quote(script) + " " + Quote(arg)).c_str());
}

TRecCat2 Star(const std::string& name, double ra, double de, double m) {
    TRecCat2 s;
    s.Name = name;
    s.RA = ra;
    s.DE = de;
    s.m = m;
    return s;
}

// The order of the links matters: the object number comes first, the index into the star list
// second.
TRepresent Ident(int32_t object, int32_t star) {
    TRepresent r;
    r.Links = {TIndVK{0, object, vkCl}, TIndVK{1, star, vkCl}};
    return r;
}

// Numbers the cells row by row, so a swapped row and column shows up: 3 x 2 from 10.5 gives the
// rows 10.5 11.5, 12.5 13.5 and 14.5 15.5.
Matrix2D<double> Filled(uint64_t rows, uint64_t cols, double first) {
    Matrix2D<double> m(rows, cols);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = first + double(i);
    return m;
}

// Copies the cells out so that matrices can be compared by value. An empty matrix gives an empty
// list without its data being touched.
std::vector<double> Values(const Matrix2D<double>& m) {
    return m.empty() ? std::vector<double>{} : std::vector<double>(m.data, m.data + m.size());
}

// A catalogue of three stars in the bands V and B.
TAdvanceCat Sample() {
    TAdvanceCat cat;
    cat.Stars = {TRecCatLight{10, 20, 1, 2, 12, 0, 0}, TRecCatLight{11, 21, 3, 4, 13, 0, 0},
                 TRecCatLight{12, 22, 5, 6, 14, 0, 0}};
    cat.Bands = {"V", "B"};
    cat.BandsErr = {"V", "B"};
    cat.IDs = {"UCAC 1", "UCAC 2", "UCAC 3"};
    // One row per star and one column per band; the readers rely on this shape because the matrix
    // files do not store it.
    cat.Mag = Filled(3, 2, 10.5);
    cat.MagErr = Filled(3, 2, 0.25);
    return cat;
}

}  // namespace

TEST(StarLists, StarList) {
    TempDir dir;
    const std::string path = dir.file("stars.txt");
    // The values are picked for their rounding and signs: 15 degrees is 1 hour, -0.5 keeps its
    // minus before 00 degrees, and 9.96 becomes 10.0.
    sStars(path, {Star("S1", 15.0, -0.5, 12.34), Star("S 2", 0.0, 45.25, 9.96)});
    EXPECT_EQ(ReadAll(path),
              "0\tS1\t15.00000\t-0.50000\t01:00:00.00\t-00:30:00.0\t12.3\n"
              "1\tS 2\t0.00000\t45.25000\t00:00:00.00\t+45:15:00.0\t10.0\n");
    sStars(path, std::vector<TRecCat2>{});
    EXPECT_EQ(ReadAll(path), "");
    try {
        // The file is opened even if there is nothing to write, so a missing folder throws here
        // too.
        sStars(dir.file("no/stars.txt"), std::vector<TRecCat2>{});
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 7);
    }
}

TEST(StarLists, IdentifiedStarListTakesTheLastRecordPerStar) {
    TempDir dir;
    const std::string path = dir.file("ident.txt");
    std::vector<TRecCat2> stars;
    for (int i = 0; i < 4; ++i) stars.push_back(Star("N" + std::to_string(i), 30.0 * i, i, 10 + i));
    TRepresent oneLink;
    oneLink.Links = {TIndVK{0, 5, vkCl}};
    // Star 3 is named twice and shows 9, the later object. Object 0 for star 1 must be written as
    // 0 and not as a blank. The record with one link and the stars 17 and -2, which are outside
    // the list of four, are skipped.
    const std::vector<TRepresent> ident = {Ident(7, 3), Ident(9, 3), Ident(0, 1), oneLink, Ident(4, 17),
                                           Ident(6, -2)};
    sStars(path, ident, stars);
    EXPECT_EQ(ReadAll(path),
              "\tN0\t0.00000\t0.00000\t00:00:00.00\t+00:00:00.0\t10.0\n"
              "0\tN1\t30.00000\t1.00000\t02:00:00.00\t+01:00:00.0\t11.0\n"
              "\tN2\t60.00000\t2.00000\t04:00:00.00\t+02:00:00.0\t12.0\n"
              "9\tN3\t90.00000\t3.00000\t06:00:00.00\t+03:00:00.0\t13.0\n");
}

TEST(StarLists, PositionList) {
    TempDir dir;
    const std::string path = dir.file("blobs.txt");
    TRecTRI a;
    a.X = 12.34;
    a.Y = 5.66;
    a.m = 8.26;
    a.V3 = 99;  // not written
    TRecTRI b;
    b.X = -1;
    // One decimal per value: 12.34 gives 12.3 and 5.66 gives 5.7. The first column is the index in
    // the list.
    sBlobs(path, {a, b});
    EXPECT_EQ(ReadAll(path), "0\t12.3\t5.7\t8.3\n1\t-1.0\t0.0\t0.0\n");
}

TEST(PhotometricCatalogue, SixFilesWrittenAndReadBack) {
    TempDir dir;
    const std::string base = dir.file("field.cat");
    const TAdvanceCat cat = Sample();
    // The other five names come from replacing the extension of the base path, so field.cat leads
    // to field.mag and not field.cat.mag.
    sPhStar(base, cat);
    EXPECT_EQ(ReadAll(dir.file("field.mag")), "V\tB\t\n");
    EXPECT_EQ(ReadAll(dir.file("field.magErr")), "V\tB\t\n");
    EXPECT_EQ(ReadAll(dir.file("field.IDStar")), "UCAC 1\nUCAC 2\nUCAC 3\n");
    // Stars are stored in the 56 byte records of the light catalogue, which puts the third one at
    // byte 112 in the check below.
    EXPECT_EQ(ReadAll(base).size(), 3u * 56u);
    EXPECT_EQ(Python(dir, R"PY(
d = open(sys.argv[1] + '.bi2', 'rb').read()
e = open(sys.argv[1] + '.bi3', 'rb').read()
assert struct.unpack('<6d', d) == (10.5, 11.5, 12.5, 13.5, 14.5, 15.5), d
assert struct.unpack('<6d', e) == (0.25, 1.25, 2.25, 3.25, 4.25, 5.25), e
c = open(sys.argv[1] + '.cat', 'rb').read()
assert struct.unpack_from('<7d', c, 112) == (12, 22, 5, 6, 14, 0, 0)
)PY",
                     dir.file("field")),
              0);

    TAdvanceCat back;
    // Loading must leave a matrix with another id, so that code comparing ids can tell that the
    // content has changed.
    const int64_t oldId = back.Mag.id;
    lPhStar(base, back);
    EXPECT_EQ(back.Stars, cat.Stars);
    EXPECT_EQ(back.Bands, cat.Bands);
    EXPECT_EQ(back.BandsErr, cat.BandsErr);
    EXPECT_EQ(back.IDs, cat.IDs);
    // The rows come from the number of stars and the columns from the names in field.mag.
    EXPECT_EQ(back.Mag.rows, 3u);
    EXPECT_EQ(back.Mag.cols, 2u);
    EXPECT_NE(back.Mag.id, oldId);
    EXPECT_EQ(Values(back.Mag), Values(cat.Mag));
    EXPECT_EQ(Values(back.MagErr), Values(cat.MagErr));
}

TEST(PhotometricCatalogue, MissingMatrixFileKeepsBothMatrices) {
    TempDir dir;
    const std::string base = dir.file("field.cat");
    sPhStar(base, Sample());
    // With one matrix file gone the other is not used either: magnitudes and errors are replaced
    // together or not at all, while stars, bands and names are still read.
    std::remove(dir.file("field.bi3").c_str());
    TAdvanceCat back;
    back.Mag = Filled(1, 1, 42);
    back.MagErr = Filled(1, 1, 43);
    lPhStar(base, back);
    EXPECT_EQ(back.Stars.size(), 3u);
    EXPECT_EQ(back.Bands.size(), 2u);
    EXPECT_EQ(back.IDs.size(), 3u);
    EXPECT_EQ(Values(back.Mag), std::vector<double>{42});
    EXPECT_EQ(Values(back.MagErr), std::vector<double>{43});
}

TEST(PhotometricCatalogue, ShortOrOversizedMatrixIsRejected) {
    TempDir dir;
    const std::string base = dir.file("field.cat");
    sPhStar(base, Sample());
    TAdvanceCat before;
    before.IDs = {"kept"};
    before.Mag = Filled(1, 1, 42);

    // One value short of 3 x 2.
    WriteAll(dir.file("field.bi2"), ReadAll(dir.file("field.bi2")).substr(0, 40));
    TAdvanceCat cat = before;
    try {
        lPhStar(base, cat);
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 5);
        EXPECT_EQ(e.getComment(), dir.file("field.bi2"));
    }
    // A rejected load leaves the catalogue as it was, including the parts whose own files were in
    // order.
    EXPECT_EQ(cat.IDs, before.IDs);
    EXPECT_TRUE(cat.Stars.empty());
    EXPECT_EQ(Values(cat.Mag), std::vector<double>{42});

    // A band list of a hundred thousand names promises far more than the file holds:
    // rejected before anything is allocated.
    sPhStar(base, Sample());
    // Empty names count as bands, so this line has 100001 of them. Times three stars and 8 bytes
    // that is about 2.4 MB, against the 48 bytes in field.bi2.
    WriteAll(dir.file("field.mag"), std::string(100000, '\t') + "V\n");
    EXPECT_THROW(lPhStar(base, cat), VastrelException);
}

TEST(PhotometricCatalogue, OnlineQueryBuildsTheCatalogue) {
    TempDir dir;
    // The query's star file has five doubles per star, not seven, so ten numbers make two stars.
    ASSERT_EQ(Python(dir, R"PY(
import os
p = sys.argv[1]
open(os.path.join(p, 'q.bin'), 'wb').write(struct.pack('<10d', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10))
open(os.path.join(p, 'q.bi2'), 'wb').write(struct.pack('<4d', 11, 12, 13, 14))
open(os.path.join(p, 'q.bi3'), 'wb').write(struct.pack('<4d', 0.1, 0.2, 0.3, 0.4))
open(os.path.join(p, 'q.mag'), 'w').write('V\tR\t\n')
open(os.path.join(p, 'q.err'), 'w').write('eV\n')
open(os.path.join(p, 'q.id'), 'w').write('A\nB\n')
)PY",
                     dir.str()),
              0);
    // The six paths stay the same for the three runs; what differs is the catalogue passed in.
    auto run = [&](TAdvanceCat& cat) {
        liNetPhStar(dir.file("q.bin"), dir.file("q.id"), dir.file("q.bi2"), dir.file("q.bi3"), dir.file("q.mag"),
                    dir.file("q.err"), cat);
    };
    TAdvanceCat cat;
    run(cat);
    ASSERT_EQ(cat.Stars.size(), 2u);
    // 6 and 7 go to the first two fields and 8, 9, 10 to the last three; the frame position
    // between them is not in the query and stays 0.
    EXPECT_EQ(cat.Stars[1], (TRecCatLight{6, 7, 0, 0, 8, 9, 10}));
    EXPECT_EQ(cat.Bands, (std::vector<std::string>{"V", "R"}));
    // There is one error name but two columns of errors, so the size of MagErr does not follow
    // this list.
    EXPECT_EQ(cat.BandsErr, std::vector<std::string>{"eV"});
    EXPECT_EQ(cat.IDs, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(cat.Mag.rows, 2u);
    EXPECT_EQ(cat.Mag.cols, 2u);
    EXPECT_EQ(Values(cat.Mag), (std::vector<double>{11, 12, 13, 14}));
    EXPECT_EQ(Values(cat.MagErr), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));

    // Stars already in the catalogue keep their frame positions.
    TAdvanceCat placed = Sample();
    // The sample has three stars and the query two: the list shrinks to the query's length, and
    // positions are carried over by index, not by matching coordinates.
    run(placed);
    ASSERT_EQ(placed.Stars.size(), 2u);
    EXPECT_EQ(placed.Stars[1].X, 3.0);
    EXPECT_EQ(placed.Stars[1].RA, 6.0);

    // The matrix files are read whatever happens: a missing one is an error.
    TAdvanceCat untouched = Sample();
    std::remove(dir.file("q.bi3").c_str());
    try {
        run(untouched);
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 5);
    }
    // The missing file is noticed before the stars are replaced.
    EXPECT_EQ(untouched.Stars, Sample().Stars);
    EXPECT_EQ(liNetCat(dir.file("q.bin")).size(), 2u);
    EXPECT_TRUE(liNetCat(dir.file("none.bin")).empty());
}

TEST(PhotometricCatalogue, BandFiles) {
    TempDir dir;
    // The first line alone counts, so a leading empty line means no bands. A closing TAB adds no
    // band, but an empty name between two TABs is kept, as dropping it would shift the matrix
    // columns after it. The carriage return is not part of the last name.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"V\tB\t\n", {"V", "B"}},
        {"V\n", {"V"}},
        {"\nV\tB\n", {}},
        {"", {}},
        {"I\t\tR\r\nnext\tline\n", {"I", "", "R"}},
    };
    const std::string path = dir.file("b.mag");
    for (const auto& [text, bands] : cases) {
        WriteAll(path, text);
        EXPECT_EQ(lBand(path), bands) << text;
    }
    EXPECT_TRUE(lBand(dir.file("none.mag")).empty());
}
