// Saved answers of VSX queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/formats/VsxQuery.h"

using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

// Shaped like an answer of the VSX service: declaration, a root of any name, one
// VSXObject per star, and elements the reader does not know.
const char* kAnswer = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<VSXObjects>
  <VSXObject>
    <Name>SS  Cyg</Name>
    <AUID>000-BCP-306</AUID>
    <RA2000>325.67808</RA2000>
    <Declination2000>43.58617</Declination2000>
    <ProperMotionRA>0.0068</ProperMotionRA>
    <ProperMotionDec>-0.0327</ProperMotionDec>
    <VariabilityType>UGSS+E</VariabilityType>
    <Period>0.27512973</Period>
    <Epoch>2446000.5</Epoch>
    <MaxMag>7.7 V</MaxMag>
    <MinMag>12.4 V</MinMag>
    <SpectralType>K5V+pec(UG)</SpectralType>
    <Category>Variable</Category>
    <OID>9256</OID>
    <Constellation>Cyg</Constellation>
  </VSXObject>
  <Note>not a star</Note>
  <VSXObject>
    <Name>V0471 Cas</Name>
    <RA2000>not a number</RA2000>
    <Declination2000>-5.5</Declination2000>
  </VSXObject>
  <VSXObject/>
</VSXObjects>
)XML";

}  // namespace

// Loads the sample answer and compares whole stars, so a field put in the wrong member shows up as
// well as a missing one. The Note element adds no star, but the empty VSXObject at the end does,
// which makes three.
TEST(VsxQueryFile, AnswerIsReadIntoStars) {
    TempDir dir;
    const std::string path = dir.file("vsx-answer.xml");
    WriteAll(path, kAnswer);
    std::vector<TVSX> stars;
    ASSERT_TRUE(vu::LoadVSXQuerry(path, stars));
    ASSERT_EQ(stars.size(), 3u);

    TVSX ss;
    ss.Name = "SS  Cyg";  // inner spaces are kept
    ss.AUID = "000-BCP-306";
    ss.RA2000 = 325.67808;
    ss.Declination2000 = 43.58617;
    ss.ProperMotionRA = 0.0068;
    ss.ProperMotionDec = -0.0327;
    ss.VariabilityType = "UGSS+E";
    ss.Period = "0.27512973";
    // The range is joined from two elements, MinMag first and MaxMag after the dash, with their
    // band letters kept. When both are missing only the dash remains, as in the next two stars.
    ss.MagRange = "12.4 V-7.7 V";
    ss.SpectralType = "K5V+pec(UG)";
    ss.Category = "Variable";
    ss.OID = "9256";
    ss.Constellation = "Cyg";
    EXPECT_EQ(stars[0], ss);

    // A coordinate that is no number does not reject the star or its other fields: the declination
    // is still read.
    TVSX cas;
    cas.Name = "V0471 Cas";
    cas.Declination2000 = -5.5;  // RA2000 is no number: 0
    cas.MagRange = "-";
    EXPECT_EQ(stars[1], cas);

    TVSX empty;
    empty.MagRange = "-";
    EXPECT_EQ(stars[2], empty);

    // A second load appends.
    ASSERT_TRUE(vu::LoadVSXQuerry(path, stars));
    // Three stars from each load; index 3 is the first one of the second load, and the earlier
    // ones stay in front.
    EXPECT_EQ(stars.size(), 6u);
    EXPECT_EQ(stars[3], ss);
}

// The return value tells whether the file could be read as XML, not whether it held stars. In each
// case the star already in the list must stay alone and unchanged.
TEST(VsxQueryFile, FilesThatGiveNoStars) {
    TempDir dir;
    std::vector<TVSX> stars(1);
    stars[0].Name = "kept";
    struct Case {
        const char* what;
        const char* text;  // nullptr: no file
        bool loaded;
    };
    // An empty first star ends the load with nothing added, even though a named star follows; in
    // the sample answer above, the empty star comes last and is counted. Stars are looked for only
    // directly under the root, so one inside a further element is not found.
    const Case cases[] = {
        {"missing file", nullptr, false},
        {"not XML", "VSXObject Name", false},
        {"cut short", "<VSXObjects><VSXObject><Name>x</Name>", false},
        {"no stars", "<VSXObjects><Other/></VSXObjects>", true},
        {"first star empty",
         "<r><VSXObject></VSXObject><VSXObject><Name>later</Name></VSXObject></r>", true},
        {"stars deeper down", "<r><g><VSXObject><Name>x</Name></VSXObject></g></r>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string(c.what) + ".xml");
        // The null text of the first case leaves the path without a file.
        if (c.text) WriteAll(path, c.text);
        EXPECT_EQ(vu::LoadVSXQuerry(path, stars), c.loaded);
        ASSERT_EQ(stars.size(), 1u);
        EXPECT_EQ(stars[0].Name, "kept");
    }
}

// Given one element, GetVSXObject fills in the name with its outer blanks. The expected star has
// neither the AUID present in the element nor the "-" range that loading a file gives. A null
// element yields a default star.
TEST(VsxQueryFile, SingleObjectReadsItsName) {
    TiXmlDocument doc;
    doc.Parse("<VSXObject><Name> R Leo </Name><AUID>x</AUID></VSXObject>");
    ASSERT_FALSE(doc.Error());
    TVSX want;
    want.Name = " R Leo ";
    EXPECT_EQ(vu::GetVSXObject(doc.RootElement()), want);
    EXPECT_EQ(vu::GetVSXObject(nullptr), TVSX{});
}
