// How blobs were matched to each other and to catalogue stars: identification pairs
// with their sky distances, blobs with their catalogue counterpart, the target and
// check stars of a photometric measurement, and the blobs of a series with a legend.
#include <cmath>

#include "OverlayLists.h"
#include "measure/overlay/ResultOverlays.h"
#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"

namespace PeerLuxWriter {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

namespace {

// Arcseconds between two sky positions in degrees; the right-ascension difference is
// taken as it stands, without the cosine of the declination.
double SkyDistance(double ra1, double de1, double ra2, double de2) {
    const double dra = ra1 - ra2, dde = de1 - de2;
    return std::sqrt(dra * dra + dde * dde) * 3600;
}

// The positions a pair names in its two lists: its first link into the first list, its
// second into the second; false when the pair or a list does not hold them.
template <class A, class B>
bool PairMembers(const TRepresent& pair, const std::vector<A>& first, const std::vector<B>& second, const A*& a,
                 const B*& b) {
    if (pair.Links.size() < 2) return false;
    a = ElementAt(first, pair.Links[0].iblob);
    b = ElementAt(second, pair.Links[1].iblob);
    return a && b;
}

struct SkyStar {
    double x, y, ra, de, m;
};

SkyStar Star(const TRecCat2& s) { return {s.X, s.Y, s.RA, s.DE, s.m}; }
SkyStar Star(const TRecLabelPervichka_File& b) { return {b.X_bf, b.Y_bf, b.RA, b.DE, b.m}; }

// Pairs of blobs with blobs or stars: a red cross on the second member labelled with the
// pair, both indices and their distance; blue squares of the blobs' radius; red circles
// of the second list.
template <class Second>
void WritePairs(const std::string& path, const std::string& frame, const std::vector<TRepresent>& pairs,
                const std::vector<TRecLabelPervichka_File>& first, const std::vector<Second>& second) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t g = 0; g < pairs.size(); ++g) {
        const TRecLabelPervichka_File* a = nullptr;
        const Second* b = nullptr;
        if (!PairMembers(pairs[g], first, second, a, b)) continue;
        const SkyStar s = Star(*b);
        writeCrossColor(os, frame, s.x, s.y, 9,
                        Index(g) + " (" + IntToStr(pairs[g].Links[0].iblob) + ";" + IntToStr(pairs[g].Links[1].iblob) +
                            ") " + Str9(SkyDistance(a->RA, a->DE, s.ra, s.de), 2),
                        "FF0000");
    }
    for (size_t i = 0; i < first.size(); ++i)
        writeSquareColor(os, frame, first[i].X_bf, first[i].Y_bf, first[i].Radius, Index(i) + " " + Str9(first[i].A, 1),
                         "0000FF");
    for (size_t i = 0; i < second.size(); ++i) {
        const SkyStar s = Star(second[i]);
        writeCircleColor(os, frame, s.x, s.y, 7, Index(i) + " " + Str9(s.m, 1), "FF0000");
    }
    file.Commit();
}

}  // namespace

void sBlobIdentCorrTOC(const std::string& path, const std::string& frame,
                       const std::vector<TRecLabelPervichka_File>& blobs) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t j = 0; j < blobs.size(); ++j) {
        const TRecLabelPervichka_File& b = blobs[j];
        const std::string color = NextCycleColor(counter);
        std::string label = Index(j);
        if (b.ra_ref != -1)
            label += ",R" + Str9(SkyDistance(b.ra_ref, b.de_ref, b.RA, b.DE), 1) + ",mc" + Str9(b.m_ref, 2);
        const bool ownStroke = static_cast<int64_t>(b.id_stroke) == static_cast<int64_t>(j);
        if (ownStroke) {
            writeCircleColor(os, frame, b.X_bf, b.Y_bf, b.Radius, label, color);
            if (b.code == bcPartStrokeStar)
                writeTriangleColor(os, frame, b.X_bf, b.Y_bf, b.Radius, label, color);
            else
                writeCrossColor(os, frame, b.X_bf, b.Y_bf, b.Radius, label, color);
        } else {
            writeSquareColor(os, frame, b.X_bf, b.Y_bf, b.Radius, label, color);
            writeCrossBackColor(os, frame, b.X_bf, b.Y_bf, b.Radius, label, color);
        }
    }
    file.Commit();
}

void BlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRepresent>& pairs,
                  const std::vector<TRecTRI>& first, const std::vector<TRecTRI>& second) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t k = 0; k < pairs.size(); ++k) {
        const TRecTRI* a = nullptr;
        const TRecTRI* b = nullptr;
        if (!PairMembers(pairs[k], first, second, a, b)) continue;
        writeCrossColor(os, frame, b->X, b->Y, 5, Index(k) + " " + Str9(SkyDistance(a->RA, a->DE, b->RA, b->DE), 2),
                        "FF0000");
    }
    for (size_t i = 0; i < first.size(); ++i)
        writeSquareColor(os, frame, first[i].X, first[i].Y, 7, Index(i), "0000FF");
    for (size_t i = 0; i < second.size(); ++i)
        writeCircleColor(os, frame, second[i].X, second[i].Y, 9, Index(i), "FF0000");
    file.Commit();
}

void ICBlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRepresent>& pairs,
                    const std::vector<TRecLabelPervichka_File>& first,
                    const std::vector<TRecLabelPervichka_File>& second) {
    WritePairs(path, frame, pairs, first, second);
}

void ICBlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRepresent>& pairs,
                    const std::vector<TRecLabelPervichka_File>& blobs, const std::vector<TRecCat2>& stars) {
    WritePairs(path, frame, pairs, blobs, stars);
}

void sCheckStarForTOC(const std::string& path, const std::vector<std::vector<TLocPhotoBlob>>& checks,
                      const std::vector<TLocPhotoBlob>& target) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    // Everything is drawn on the target's frame: without a target there is none.
    if (!target.empty()) {
        const std::string& frame = HeadFramePath(target.front().Head);
        const TRecLabelPervichka_File& t = target.front().Blob;
        writeSquareColor(os, frame, t.X_bf, t.Y_bf, 7, " mI=" + Str9(t.mI, 3), "FF0000");
        if (!checks.empty()) {
            const std::vector<TLocPhotoBlob>& stars = checks.front();
            for (size_t j = 0; j < stars.size(); ++j) {
                const TRecLabelPervichka_File& b = stars[j].Blob;
                writeSquareColor(os, frame, b.X_bf, b.Y_bf, 7,
                                 Index(j + 1) + " mI=" + Str9(b.mI, 3) + " mCat=" + Str9(b.mEnsemble, 2), "00FFFF");
            }
        }
    }
    file.Commit();
}

void pBlob_ASToToc(const std::string& path, const std::vector<std::vector<TRecLabelPervichka_File>>& blobs,
                   const std::vector<TFitHead>& heads, const std::vector<std::vector<std::vector<int32_t>>>& groups) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    // Blobs of a frame without its header have nowhere to be drawn.
    for (size_t i = 0; i < blobs.size() && i < heads.size(); ++i) {
        const std::string& frame = HeadFramePath(heads[i]);
        const std::vector<std::vector<int32_t>>* frameGroups = ElementAt(groups, i);
        for (size_t k = 0; k < blobs[i].size(); ++k) {
            const TRecLabelPervichka_File& b = blobs[i][k];
            const std::string color = NextCycleColor(counter);
            const std::string label = Index(k) + "," + IntToStr(b.code) + "," + Str9(b.SNRpeak, 1);
            // A blob without a group list belongs to no group.
            const std::vector<int32_t>* group = frameGroups ? ElementAt(*frameGroups, k) : nullptr;
            if (group && !group->empty())
                writeSquareColor(os, frame, b.X_f, b.Y_f, b.Radius, label, color);
            else
                writeCircleColor(os, frame, b.X_f, b.Y_f, b.Radius, label, color);
            if (b.code == bcOk) writeCrossColor(os, frame, b.X_f, b.Y_f, b.Radius, label, color);
        }
    }
    for (const TFitHead& h : heads)
        writeSquareColor(os, HeadFramePath(h), 10, 10, 3, "circle=allblob_single, circle=allblob_single, cross=asblob",
                         "FF0000");
    file.Commit();
}

}  // namespace PeerLuxWriter
