#include "measure/correlation/FwhmStats.h"

#include <algorithm>
#include <cmath>

#include "vastrel/numerics/Statistics.h"

namespace {

// One clipping pass on key: mean and SKO of key, then the entries of every list whose key
// lies strictly inside mean +- factor * SKO. When that would drop every entry (all keys
// equal, a single entry, or two clusters exactly one SKO apart) the lists stay as they are.
void clip(std::vector<std::vector<double>*>& lists, const std::vector<double>& key,
          double factor, double& mean, double& sko) {
    mean = vastrelMath::CalculateAverage(key);
    sko = vastrelMath::CalculateSKO(key, mean);
    std::vector<bool> keep(key.size());
    bool any = false;
    for (size_t i = 0; i < key.size(); ++i) {
        keep[i] = key[i] > mean - factor * sko && key[i] < mean + factor * sko;
        any = any || keep[i];
    }
    if (!any) return;
    for (auto* l : lists) {
        std::vector<double> kept;
        for (size_t i = 0; i < l->size(); ++i)
            if (keep[i]) kept.push_back((*l)[i]);
        *l = std::move(kept);
    }
}

// Two passes of clip keyed on one of the lists; the key is copied as it shrinks with them.
void clipTwice(std::vector<std::vector<double>*>& lists, const std::vector<double>& key, double factor,
               double& mean, double& sko) {
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<double> copy = key;
        clip(lists, copy, factor, mean, sko);
    }
}

}  // namespace

bool FWHM::sort_by_Snr(const VihodExt& a, const VihodExt& b) { return a.Peak.SN > b.Peak.SN; }

void FWHM::calcFHWA(std::vector<VihodExt>& results, const Matrix2D<double>&, double,
                    double& fwhm, double& sko) {
    std::sort(results.begin(), results.end(), sort_by_Snr);
    std::vector<double> values;
    values.reserve(results.size());
    for (const auto& r : results) values.push_back(r.FWHM);
    fwhm = 0;
    sko = 0;
    std::vector<std::vector<double>*> lists{&values};
    clipTwice(lists, values, 1.0, fwhm, sko);
}

void FWHM::calcObjectParams(std::vector<VihodExt>& results, const Matrix2D<double>&, double,
                            double& exc, double& width, double& length, double& rmsRel,
                            double& rmsRelSko, double& sigma) {
    std::vector<double> L, W, E, R, S;
    for (const auto& r : results) {
        L.push_back(r.Length);
        W.push_back(r.Width);
        E.push_back(r.Exc);
        R.push_back(r.rms_A);
        S.push_back(r.sig);
    }
    std::vector<std::vector<double>*> lists{&L, &W, &E, &R, &S};
    double m = 0;
    double s = 0;
    clipTwice(lists, L, 3.0, m, s);
    exc = vastrelMath::CalculateAverage(E);
    width = vastrelMath::CalculateAverage(W);
    length = vastrelMath::CalculateAverage(L);
    rmsRel = vastrelMath::CalculateAverage(R);
    rmsRelSko = vastrelMath::CalculateSKO(R, rmsRel);
    sigma = vastrelMath::CalculateAverage(S);
}

void FWHM::calcObjectParams(std::vector<TObjKontur> contours, double& exc, double& width,
                            double& length, double& angle) {
    std::vector<double> L, W, E, A;
    for (const auto& c : contours) {
        L.push_back(c.Length);
        W.push_back(c.Width);
        E.push_back(c.Exc);
        A.push_back(c.Angle);
    }
    std::vector<std::vector<double>*> lists{&L, &W, &E, &A};
    double m = 0;
    double s = 0;
    clipTwice(lists, L, 3.0, m, s);
    exc = vastrelMath::CalculateAverage(E);
    width = vastrelMath::CalculateAverage(W);
    length = vastrelMath::CalculateAverage(L);
    angle = vastrelMath::CalculateAverage(A);
}
