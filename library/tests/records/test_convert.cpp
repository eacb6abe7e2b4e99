/*
 * Checks the functions that convert fit results, contours, catalogue stars, blobs and headers into
 * one another and into the records kept in files. Inputs are built with values that are easy to
 * tell apart, pushed through one or more conversions, and compared member by member or with ==.
 * Two tests write raw record bytes to a temporary directory and have a Python script read them at
 * fixed offsets, so the layout is judged without relying on the C++ struct definitions. Data that
 * a conversion drops, defaults or replaces is pinned alongside the data it copies.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "vastrel/records/Convert.h"

using namespace vastrelUtils;

namespace {

// A fit result with a distinct value in every member the binary record keeps.
VihodExt SampleResult() {
    VihodExt r;
    // Values such as 101.25 and 7.5 have exact binary forms, so the tests can compare them with
    // ==. A times rms_A is 3000 * 0.01 = 30, the RMSFit expected of a blob.
    r.X = 101.25;
    r.Y = 202.5;
    r.A = 3000.0;
    r.Asegm = 4000.0;
    r.Apre = 5.5;
    r.Peak.Brightness = 6.5;
    r.SNRafit = 7.5;
    r.SNRasegm = 8.5;
    r.Peak.SN = 9.5;
    r.Radius = 10.5;
    r.FWHM = 11.5;
    r.sig = 12.5;
    r.rms_A = 0.01;
    r.Peak.X = 101;
    r.Peak.Y = 202;
    r.Iterations = 17;
    // The fraction tells truncation from rounding: 12.9 cut to an integer gives 12, where rounding
    // would give 13. It also tells the binary path, which yields 12, from the direct path to a
    // blob, which keeps 12.9.
    r.Astrob = 12.9;
    r.Peak.Type = ptPeak1;
    r.Width = 19.5;
    r.Length = 20.5;
    r.Angle = 21.5;
    r.Exc = 22.5;
    r.Model = prTriangle;
    r.Xw = 23.5;
    r.Yw = 24.5;
    r.Code = bcBadParts;
    r.FitExtra1 = 25.5;
    r.FitExtra2 = 26.5;
    r.FitStat1 = 27.5;
    r.FitStat2 = 28.5;
    r.FitStat3 = 29.5;
    r.FitStatN = 30;
    r.id_stroke = 31;
    r.Peak.SNNotNorm = 32.5;
    r.Peak.Corr = 0.75;
    r.Peak.Radius = 99;  // not kept
    r.Residuals.resize(3);
    r.Index = 42;
    return r;
}

// Single quotes keep a path with spaces as one shell argument. The text is not escaped, so it must
// not contain a single quote itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(Convert, EmptyListsGiveEmptyLists) {
    // Where a function is overloaded, the vector type is spelled out, because a bare {} would fit
    // more than one overload. The others can take {} directly.
    EXPECT_TRUE(Res_SavoBlobFromQVT(std::vector<VihodFullBranch_file>{}).empty());
    EXPECT_TRUE(Res_SavoBlobFromQVT(std::vector<VihodExt>{}).empty());
    EXPECT_TRUE(TObjKonturToBlobFromQVT({}).empty());
    EXPECT_TRUE(TRecTRIoBlobFromQVT({}).empty());
    EXPECT_TRUE(TRecCatLightToTRecLabelPervichka_File({}).empty());
    EXPECT_TRUE(Res_SavTOVihodFullBranch_file({}).empty());
    EXPECT_TRUE(BlobFullFIT_To_RecLabelPervichka(std::vector<VihodFullBranch_file>{}, 1, 0.5).empty());
    EXPECT_TRUE(BlobFullFIT_To_RecLabelPervichka(std::vector<VihodExt>{}, 1, 0.5).empty());
    EXPECT_TRUE(TRecLabelPervichka_FileToTBlobTable(std::vector<TRecLabelPervichka_File>{}).empty());
    EXPECT_TRUE(TBlobTableToTRecLabelPervichka_File(std::vector<TBlobTable>{}, 1, 0.5).empty());
    EXPECT_TRUE(PixelAperListToPixel({}).empty());
    EXPECT_TRUE(TObjKonturToDTSegment(std::vector<DTSegment>{}).empty());
    EXPECT_TRUE(TObjKonturToDTSegment(std::vector<TObjKontur>{}).empty());
}

TEST(Convert, FitResultToBinaryRecordAtTheFileOffsets) {
    const VihodExt r = SampleResult();
    const VihodFullBranch_file f = VihodExt_To_VihodFullBranch(r);
    // Astrob loses its fraction, and the enumerators turn into plain integers: bcBadParts is
    // stored as 9, prTriangle as 6 and ptPeak1 as 1.
    EXPECT_EQ(f.Astrob, 12);
    EXPECT_EQ(f.Code, 9);
    EXPECT_EQ(f.Model, 6);
    EXPECT_EQ(f.PeakType, 1);

    // Judge the bytes with an independent reader at the offsets the file format fixes.
    orvextest::TempDir dir;
    const std::string bin = dir.file("r.bin");
    {
        // The stream lives in its own block so that its destructor flushes and closes the file
        // before the script opens it.
        std::ofstream out(bin, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&f), sizeof f);
    }
    const std::string script = dir.file("check.py");
    // The '<' formats read little-endian values without adding alignment, so each offset is
    // literal. The zeros expected at 140, 180 and 204 fill four bytes after an integer so that the
    // next double starts on a multiple of 8, for example 136 + 4 + 4 = 144. They are checked too,
    // so these bytes must be written as zero and not left undefined. The last double starts at 264
    // and ends at the record size of 272.
    orvextest::WriteAll(script, R"PY(
import struct, sys
b = open(sys.argv[1], 'rb').read()
assert len(b) == 272, len(b)
d = lambda o: struct.unpack_from('<d', b, o)[0]
i = lambda o: struct.unpack_from('<i', b, o)[0]
want_d = {0: 101.25, 8: 202.5, 16: 3000.0, 24: 4000.0, 32: 5.5, 40: 6.5, 48: 7.5, 56: 8.5, 64: 9.5,
          72: 10.5, 80: 0.0, 88: 0.0, 96: 11.5, 104: 12.5, 112: 0.01, 144: 19.5, 152: 20.5, 160: 21.5,
          168: 22.5, 184: 23.5, 192: 24.5, 208: 25.5, 216: 26.5, 224: 27.5, 232: 28.5, 240: 29.5,
          256: 32.5, 264: 0.75}
want_i = {120: 101, 124: 202, 128: 17, 132: 12, 136: 1, 140: 0, 176: 6, 180: 0, 200: 9, 204: 0,
          248: 30, 252: 31}
for o, v in want_d.items():
    assert d(o) == v, (o, d(o), v)
for o, v in want_i.items():
    assert i(o) == v, (o, i(o), v)
)PY");
    // A failed Python assert ends the script with a non-zero status, so a result of 0 means that
    // the size and all listed offsets matched. The test needs an interpreter at this exact path.
    EXPECT_EQ(std::system(("/usr/bin/python3 " + Quote(script) + " " + Quote(bin)).c_str()), 0);
}

TEST(Convert, AstrobAndCodeSurviveTheBinaryRoundTrip) {
    const VihodExt r = SampleResult();
    // Two conversions are chained: fit result to binary record, then record to blob. The date and
    // time are arguments because they describe the frame and do not come from the fit result.
    const auto blobs = BlobFullFIT_To_RecLabelPervichka(Res_SavTOVihodFullBranch_file({r}), 60000, 0.25);
    ASSERT_EQ(blobs.size(), 1u);
    const auto& b = blobs[0];
    // The fraction was lost when the binary record was made, so going back to a double gives 12.0
    // and not 12.9.
    EXPECT_EQ(b.Astrob, 12.0);
    EXPECT_EQ(b.code, 9);
    EXPECT_EQ(b.fitting_model, 6);
    EXPECT_EQ(b.X_bf, 101.25);
    EXPECT_EQ(b.X_f, 101.25);
    EXPECT_EQ(b.Y_bf, 202.5);
    EXPECT_EQ(b.Y_f, 202.5);
    EXPECT_EQ(b.xP, 101);
    EXPECT_EQ(b.yP, 202);
    EXPECT_EQ(b.fitting_iter, 17);
    EXPECT_EQ(b.id_stroke, 31);
    EXPECT_EQ(b.SNRpeak, 9.5);
    EXPECT_EQ(b.SigFit, 12.5);
    // This matches rms_A scaled by A, 0.01 * 3000. Since 0.01 has no exact binary form, the
    // comparison allows a few units in the last place.
    EXPECT_DOUBLE_EQ(b.RMSFit, 30.0);
    EXPECT_EQ(b.SNcorrnotnorm, 32.5);
    EXPECT_EQ(b.corrnorm, 0.75);
    EXPECT_EQ(b.Exc, 22.5);
    EXPECT_EQ(b.Width, 19.5);
}

TEST(Convert, FitResultsToBlobsStampTheFrameAndMarkSkyUnknown) {
    VihodExt r = SampleResult();
    std::vector<VihodFullBranch_file> bin = Res_SavTOVihodFullBranch_file({r, r});
    // Only the second record is altered, so the first shows that a bad neighbour does not affect a
    // good one. An unusable model becomes -1 while an unusable code becomes 0, so the two
    // fallbacks must not be swapped.
    bin[1].Model = 4;   // a kind that does not reach files
    bin[1].Code = 77;   // outside the code table
    const auto fromBinary = BlobFullFIT_To_RecLabelPervichka(bin, 60000, 0.25);
    const auto fromExt = BlobFullFIT_To_RecLabelPervichka(std::vector<VihodExt>{r}, 60000, 0.25);
    ASSERT_EQ(fromBinary.size(), 2u);
    EXPECT_EQ(fromBinary[1].fitting_model, -1);
    EXPECT_EQ(fromBinary[1].code, 0);
    // Both input forms must give the same stamp and the same -1 markers. The position-only
    // conversions further down leave RA at 0 instead, so -1 here is something the fit conversions
    // have to set themselves.
    for (const auto* b : {&fromBinary[0], &fromBinary[1], &fromExt[0]}) {
        EXPECT_EQ(b->date, 60000);
        EXPECT_EQ(b->time, 0.25);
        EXPECT_EQ(b->RA, -1.0);
        EXPECT_EQ(b->DE, -1.0);
        EXPECT_EQ(b->m, -1.0);
        EXPECT_EQ(b->id_astro, -1);
        EXPECT_EQ(b->id_photo, -1);
        EXPECT_EQ(b->ra_ref, -1.0);
        EXPECT_EQ(b->filtr, "R");
    }
    // The direct form keeps the fraction of Astrob and takes the peak pixel.
    EXPECT_EQ(fromExt[0].Astrob, 12.9);
    EXPECT_EQ(fromExt[0].xP, 101);
    EXPECT_EQ(fromExt[0].yP, 202);
    EXPECT_EQ(fromExt[0].code, 9);
    EXPECT_EQ(fromExt[0].fitting_model, 6);
    EXPECT_DOUBLE_EQ(fromExt[0].RMSFit, 30.0);
}

TEST(Convert, BlobTableRowsRoundTrip) {
    TRecLabelPervichka_File b;
    b.code = 3;
    b.X_bf = 1.5;
    b.Y_bf = 2.5;
    b.X_f = 3.5;
    b.Y_f = 4.5;
    b.xP = 5;
    b.yP = 6;
    // The model has to be one that the table accepts, such as 6, and the code one inside the code
    // table. Otherwise the trip back would replace them and the final whole-record comparison
    // would fail.
    b.fitting_model = 6;
    b.fitting_iter = 7;
    b.id_stroke = 8;
    b.SNRafit = 9;
    b.SNRasegm = 10;
    b.SNRpeak = 11;
    b.FWHM = 12;
    b.SigFit = 13;
    b.RMSFit = 14;
    b.SNcorrnotnorm = 15;
    b.corrnorm = 16;
    b.Exc = 17;
    b.Angle = 18;
    b.Length = 19;
    b.Width = 20;
    b.Radius = 21;
    b.A = 22;
    b.Asegm = 23;
    b.Astrob = 24;
    b.RA = 25;
    b.ha = 26;
    b.DE = 27;
    b.m = 28;
    b.ra_ref = 29;
    b.de_ref = 30;
    b.m_ref = 31;
    b.ra_astrocat = 32;
    b.de_astrocat = 33;
    b.m_astrocat = 34;
    b.ra_photocat = 35;
    b.de_photocat = 36;
    b.m_photocat = 37;
    b.id_ic = 38;
    b.id_astro = 39;
    b.id_photo = 40;
    b.astrometric_star = 1;
    // The row does not supply the date and time on the way back; they are passed in as arguments.
    // They must equal the values given to the reverse conversion below for the records to match.
    b.date = 60000;
    b.time = 0.5;

    const TBlobTable row = TRecLabelPervichka_FileToTBlobTable(b);
    EXPECT_EQ(row.strobe_a, 24.0);
    EXPECT_EQ(row.fitting_error, 14.0);
    EXPECT_EQ(row.ha, 26.0);
    TRecLabelPervichka_File back = TBlobTableToTRecLabelPervichka_File(row, 60000, 0.5);
    // Only the frame and blob numbers differ: the row does not carry them.
    EXPECT_EQ(back.FrameNo, -1);
    EXPECT_EQ(back.BlobNo, -1);
    EXPECT_EQ(back.iF, 0);
    EXPECT_EQ(back.iB, 0);
    // The source blob was default built with both numbers at 0, while the reverse conversion gives
    // -1. Putting them back to 0 lets one == cover all the remaining members.
    back.FrameNo = 0;
    back.BlobNo = 0;
    EXPECT_EQ(back, b);

    // The list forms do the same element by element.
    const auto rows = TRecLabelPervichka_FileToTBlobTable(std::vector<TRecLabelPervichka_File>{b, TRecLabelPervichka_File{}});
    ASSERT_EQ(rows.size(), 2u);
    // A byte comparison is stricter than comparing members: the list form must produce exactly the
    // same row image as the single form. The second row comes from a default blob and shows the -1
    // defaults passing through.
    EXPECT_EQ(std::memcmp(&rows[0], &row, sizeof row), 0);
    EXPECT_EQ(rows[1].id_stroke, -1);
    EXPECT_EQ(rows[1].m_photocat, -1.0);
    // One date and time are stamped on the whole list, here different from those used above so
    // that a leftover value would show.
    const auto blobs = TBlobTableToTRecLabelPervichka_File(rows, 60001, 0.75);
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[1].date, 60001);
    EXPECT_EQ(blobs[1].time, 0.75);
    EXPECT_EQ(blobs[1].ra_ref, -1.0);
}

TEST(Convert, BlobTableRowBytesAtTheFileOffsets) {
    TRecLabelPervichka_File b;
    // A few members spread over the row are enough to catch a shift, since an extra or missing
    // field moves those after it. The row is packed: the four-byte code at 0 is followed directly
    // by a double at 4, with no padding between them.
    b.code = 2;
    b.X_bf = 1.5;
    b.Y_f = 4.5;
    b.yP = 6;
    b.id_stroke = 8;
    b.SNRafit = 9.5;
    b.Astrob = 24.5;
    b.RA = 25.5;
    b.m = 28.5;
    b.ra_ref = 29.5;
    b.id_ic = 38;
    b.astrometric_star = 1;
    const TBlobTable row = TRecLabelPervichka_FileToTBlobTable(b);
    orvextest::TempDir dir;
    const std::string bin = dir.file("row.bin");
    // The length is passed explicitly because the row holds zero bytes, at which a C string would
    // end.
    orvextest::WriteAll(bin, std::string(reinterpret_cast<const char*>(&row), sizeof row));
    const std::string script = dir.file("check.py");
    orvextest::WriteAll(script, R"PY(
import struct, sys
b = open(sys.argv[1], 'rb').read()
assert len(b) == 304, len(b)
d = lambda o: struct.unpack_from('<d', b, o)[0]
i = lambda o: struct.unpack_from('<i', b, o)[0]
assert i(0) == 2 and d(4) == 1.5 and d(28) == 4.5 and i(40) == 6 and i(52) == 8
assert d(56) == 9.5 and d(176) == 24.5 and d(184) == 25.5 and d(208) == 28.5
assert d(216) == 29.5 and d(280) == -1.0 and i(288) == 38 and i(300) == 1
)PY");
    EXPECT_EQ(std::system(("/usr/bin/python3 " + Quote(script) + " " + Quote(bin)).c_str()), 0);
}

TEST(Convert, FittingModelAndCodeGoThroughTheirNumberForms) {
    struct Case {
        int model;
        int tableModel;
    };
    // Kinds 0, 1, 2 and 6 pass through unchanged, while 3 and 5 become -1. An input of -1 stays
    // -1, so converting again changes nothing more.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, -1}, Case{5, -1}, Case{6, 6}, Case{-1, -1}}) {
        TRecLabelPervichka_File b;
        b.fitting_model = c.model;
        EXPECT_EQ(TRecLabelPervichka_FileToTBlobTable(b).fitting_model, c.tableModel) << c.model;
    }
    TBlobTable row;
    // In this direction the code is checked as well: 12 falls back to 0, while 7 below is in the
    // table and is kept.
    row.fitting_model = 6;
    row.code = 12;  // outside the code table
    const auto b = TBlobTableToTRecLabelPervichka_File(row, 0, 0);
    EXPECT_EQ(b.fitting_model, 6);
    EXPECT_EQ(b.code, 0);
    row.code = 7;
    EXPECT_EQ(TBlobTableToTRecLabelPervichka_File(row, 0, 0).code, 7);
    // Blob to row keeps the code as it is.
    TRecLabelPervichka_File odd;
    // The check applies only when a row is read, so a blob code of 12 is written as 12 and would
    // come back as 0.
    odd.code = 12;
    EXPECT_EQ(TRecLabelPervichka_FileToTBlobTable(odd).code, 12);
}

TEST(Convert, PositionOnlyBlobs) {
    TObjKontur k;
    k.Peak.X = 7;
    k.Peak.Y = 9;
    // A contour centre that differs from the peak shows which one is used: X_bf becomes 7, not
    // 100. The fitted position stays at 0 because a contour has no fit.
    k.Xc = 100;
    const auto fromKontur = TObjKonturToBlobFromQVT({k});
    ASSERT_EQ(fromKontur.size(), 1u);
    EXPECT_EQ(fromKontur[0].X_bf, 7.0);
    EXPECT_EQ(fromKontur[0].Y_bf, 9.0);
    EXPECT_EQ(fromKontur[0].X_f, 0.0);
    EXPECT_EQ(fromKontur[0].Y_f, 0.0);
    EXPECT_EQ(TTObjKontur_to_BlobFromQVT(k), fromKontur[0]);

    VihodExt v;
    // A fit result fills both position pairs, X_bf and X_f, from the same X. Its amplitude is
    // dropped, so the blob's A stays at 0 despite the 500 set here.
    v.X = 1.25;
    v.Y = 2.75;
    v.A = 500;
    const auto fromExt = Res_SavoBlobFromQVT(std::vector<VihodExt>{v});
    EXPECT_EQ(fromExt[0].X_bf, 1.25);
    EXPECT_EQ(fromExt[0].X_f, 1.25);
    EXPECT_EQ(fromExt[0].Y_f, 2.75);
    EXPECT_EQ(fromExt[0].A, 0.0);
    EXPECT_EQ(fromExt[0], TVihodExt_to_BlobFromQVT(v));

    VihodFullBranch_file f{};
    f.X = 3.5;
    f.Y = 4.5;
    const auto fromBin = Res_SavoBlobFromQVT(std::vector<VihodFullBranch_file>{f, f});
    ASSERT_EQ(fromBin.size(), 2u);
    EXPECT_EQ(fromBin[1].X_bf, 3.5);
    EXPECT_EQ(fromBin[1].Y_f, 4.5);
    EXPECT_EQ(fromBin[1].id_stroke, -1);

    TRecTRI t;
    t.X = 11;
    t.Y = 12;
    // The sky position is set only to show that it is not carried over; the blob's RA stays 0.
    t.RA = 13;
    const auto fromTri = TRecTRIoBlobFromQVT({t});
    EXPECT_EQ(fromTri[0].X_bf, 11.0);
    EXPECT_EQ(fromTri[0].X_f, 11.0);
    EXPECT_EQ(fromTri[0].Y_bf, 12.0);
    EXPECT_EQ(fromTri[0].RA, 0.0);
}

TEST(Convert, CatalogueStarsToBlobs) {
    // The order is RA, DE, X, Y, magnitude, then two integers. The pixel position goes to X_bf and
    // Y_bf only, since a catalogue star has no fitted position.
    const TRecCatLight s{150.5, -20.25, 300.5, 400.5, 12.3, 1, 2};
    const auto b = TRecCatLightToTRecLabelPervichka_File({s, TRecCatLight{}});
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].X_bf, 300.5);
    EXPECT_EQ(b[0].Y_bf, 400.5);
    EXPECT_EQ(b[0].RA, 150.5);
    EXPECT_EQ(b[0].DE, -20.25);
    EXPECT_EQ(b[0].m, 12.3);
    EXPECT_EQ(b[0].X_f, 0.0);
    EXPECT_EQ(b[0].m_ref, -1.0);
    EXPECT_EQ(b[1].RA, 0.0);
}

TEST(Convert, ContoursAndSegmentsRoundTrip) {
    // The second segment has no pixels and a negative X, so the round trip also covers an empty
    // pixel list and a position outside the frame.
    std::vector<DTSegment> segs(2);
    segs[0].X = 10;
    segs[0].Y = 20;
    segs[0].RefValue = 555.5;
    segs[0].Pixels = {{10, 20, 555.5}, {11, 20, 100.25}, {10, 21, -3.0}};
    segs[1].X = -1;
    segs[1].Y = 4;
    segs[1].RefValue = 1;

    // Peak ids are drawn from this shared counter, so the test compares against its value at this
    // point and does not assume a fixed number. Other tests may already have advanced it.
    const int32_t before = TRecPeak::idCounter;
    const auto kontur = TObjKonturToDTSegment(segs);
    ASSERT_EQ(kontur.size(), 2u);
    EXPECT_EQ(kontur[0].Peak.X, 10);
    EXPECT_EQ(kontur[0].Peak.Brightness, 555.5);
    ASSERT_EQ(kontur[0].Pixels.size(), 3u);
    EXPECT_EQ(kontur[0].Pixels[1], (pixel{11, 20, 100.25, 0}));
    EXPECT_EQ(kontur[0].KonturIndex, -1);
    EXPECT_NE(kontur[0].Peak.Id, kontur[1].Peak.Id);
    EXPECT_GE(kontur[0].Peak.Id, before);

    // The same function name serves both directions, and the argument type picks the overload. A
    // segment has no peak id, so the ids are lost here and the result can equal the input
    // segments.
    const auto back = TObjKonturToDTSegment(kontur);
    EXPECT_EQ(back, segs);
    const auto again = TObjKonturToDTSegment(back);
    EXPECT_NE(again[0].Peak.Id, kontur[0].Peak.Id);  // new peaks, same content
    EXPECT_EQ(again[0].Pixels, kontur[0].Pixels);
}

TEST(Convert, AperturePixelsKeepOnlyTheirPosition) {
    // Negative coordinates pass through without clamping, and the remaining two members of the
    // pixel are set to 0.
    const auto p = PixelAperListToPixel({pixelAper{3, 4}, pixelAper{-5, 6}});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], (pixel{3, 4, 0, 0}));
    EXPECT_EQ(p[1], (pixel{-5, 6, 0, 0}));
}

TEST(Convert, FrameHeaderToPlate) {
    TFitHead h;
    h.RA = 150.25;
    h.DE = -10.5;
    h.CRPIX1 = 1024.5;
    h.CRPIX2 = 512.5;
    h.NAXIS1 = 2048;
    h.NAXIS2 = 1024;
    // The two coefficient lists have different lengths, so a conversion that used one length for
    // both would fail.
    h.CO1 = {1, 2, 3};
    h.CO2 = {4, 5};
    const TPlateRec p = FitHeadToPlate(h);
    EXPECT_EQ(p.RA, 150.25);
    EXPECT_EQ(p.DE, -10.5);
    EXPECT_EQ(p.CRPIX1, 1024.5);
    EXPECT_EQ(p.CRPIX2, 512.5);
    EXPECT_EQ(p.NAXIS1, 2048u);
    EXPECT_EQ(p.NAXIS2, 1024u);
    EXPECT_EQ(p.CO1, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(p.CO2, (std::vector<double>{4, 5}));
    EXPECT_FALSE(p.Flag);
}

TEST(Convert, NilTrackHeaderKeepsTextsBlobsAndMotion) {
    TrackVtorichka t;
    // This is a reference into the track, so the checks after the call see what SetNilHeadTrack
    // changed in place.
    THeadTrVtor& h = t.Header;
    h.ObjectName = "2024 AB";
    h.NORAD = "12345";
    h.X0 = 1;
    h.Y0 = 2;
    h.Vx = 3;
    h.Vy = 4;
    h.V_ra() = 5;
    h.V_de() = 6;
    h.V() = 7;
    h.D13 = 13;
    h.FindOrb = 1.5;
    h.RowCount = 9;
    h.Resid1.C1 = 8;
    // members that are cleared
    h.D11 = h.D12 = 1;
    // These are set to non-zero values first, so a later 0 proves that the call cleared them.
    // Clearing is selective within related groups: Resid1.C1 is kept while Resid2.T4 and Resid2.T5
    // go to 0.
    h.DispX() = h.DispY() = h.DispXY() = 1;
    h.Resid2.T4 = h.Resid2.T5 = 1;
    h.LymX() = h.LymY() = h.LymXY = 1;
    h.m_m = h.m_rms = h.PA = h.D26 = h.Angle_rms = h.Length_rms = 1;
    h.N = 3;
    h.I45 = 2;
    h.TrMade = hmHOUGH;
    t.Blobs.resize(2);
    t.Blobs[1].A = 77;

    SetNilHeadTrack(t);
    EXPECT_EQ(h.ObjectName, "2024 AB");
    EXPECT_EQ(h.NORAD, "12345");
    EXPECT_EQ(h.X0, 1);
    EXPECT_EQ(h.Y0, 2);
    EXPECT_EQ(h.Vx, 3);
    EXPECT_EQ(h.Vy, 4);
    EXPECT_EQ(h.V_ra(), 5);
    EXPECT_EQ(h.V_de(), 6);
    EXPECT_EQ(h.V(), 7);
    EXPECT_EQ(h.D13, 13);
    EXPECT_EQ(h.FindOrb, 1.5);
    EXPECT_EQ(h.RowCount, 9);
    EXPECT_EQ(h.Resid1.C1, 8);
    ASSERT_EQ(t.Blobs.size(), 2u);
    EXPECT_EQ(t.Blobs[1].A, 77);
    for (double v : {h.D11, h.D12, h.DispX(), h.DispY(), h.DispXY(), h.Resid2.T4, h.Resid2.T5, h.LymX(), h.LymY(),
                     h.LymXY, h.m_m, h.m_rms, h.PA, h.D26, h.Angle_rms, h.Length_rms})
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(h.N, 0);
    EXPECT_EQ(h.I45, 0);
    // The reset value is an enumerator with a meaning of its own, written out as "MANUA", and not
    // an "unknown" state.
    EXPECT_EQ(h.TrMade, hmMANUA);
    EXPECT_EQ(HowMakeToStr(h.TrMade), "MANUA");
}
