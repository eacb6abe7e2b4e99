/*
 * Reads the header of the first image in a FITS file into a TFitHead. ReadFitsHeader opens a
 * TFitsFrame, which copies the header cards and the image size and closes the file again, so key
 * lookups work on the copied text. The ReadKey functions fill a field only while it still holds
 * its "nothing read" mark, HeadNone or -1. InitFitHead therefore has to run before them, and the
 * order of the reads decides which of several keys for one field wins.
 */
#include "frontends/fits/FitsHeaderKeys.h"

#include <fitsio.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "frontends/link/ConverterLink.h"
#include "frontends/types/TypesUnit.h"
#include "vastrel/fits/FitsOpen.h"

namespace {

const std::string kHeadNone = "HeadNone";

bool SameKey(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal assumes that b is as long as a. With case
    // folded, the key "DirCPl" finds a card named DIRCPL.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string WithoutTrailingBlanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// A FITS string value without its quotes ('' inside stands for one quote); any other
// value as it is.
std::string Unquoted(const std::string& raw) {
    if (raw.size() < 2 || raw.front() != '\'') return raw;
    std::string out;
    // The loop stops before the closing quote, and a doubled quote is added once and skipped:
    // 'O''Neil' gives O'Neil.
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        out += raw[i];
        if (raw[i] == '\'' && raw[i + 1] == '\'') ++i;
    }
    return out;
}

}  // namespace

int TFitsFrame::Open(const std::string& path) {
    fitsfile* fp = nullptr;
    int status = 0;
    // A disk file taken literally (a name never reaches CFITSIO's file-name syntax), its
    // headers checked before CFITSIO reads them.
    if (vastrelUtils::FitsOpenDisk(&fp, path, READONLY, &status)) return status;
    // Closing gets a status of its own, so it cannot replace the error that is returned.
    int closeStatus = 0;
    if (vastrelUtils::FitsMoveToFirstImage(fp, &status) == END_OF_FILE) {
        fits_close_file(fp, &closeStatus);
        return kFitsNoImage;
    }
    std::vector<std::string> lines;
    vastrelUtils::FitsImageHeaderCards(fp, lines, &status);
    int naxis = 0;
    long naxes[2] = {0, 0};
    if (status == 0) fits_get_img_dim(fp, &naxis, &status);
    if (status == 0 && naxis >= 2) fits_get_img_size(fp, 2, naxes, &status);
    fits_close_file(fp, &closeStatus);
    if (status) return status;
    if (naxis < 2 || naxes[0] <= 0 || naxes[1] <= 0) return kFitsNoImage;
    // The members change only after the checks have passed, so a failed Open leaves the frame as
    // it was.
    fileName_ = path;
    lines_ = std::move(lines);
    width_ = static_cast<int>(naxes[0]);
    height_ = static_cast<int>(naxes[1]);
    return 0;
}

bool TFitsFrame::FindKey(const std::string& key, std::string& value) const {
    for (const std::string& line : lines_) {
        char card[FLEN_CARD] = {};
        line.copy(card, FLEN_CARD - 1);
        char name[FLEN_KEYWORD];
        int length = 0;
        // Set anew for each card: CFITSIO calls do nothing when handed an earlier error, so one
        // bad card would hide the rest.
        int status = 0;
        if (fits_get_keyname(card, name, &length, &status) || !SameKey(name, key)) continue;
        char raw[FLEN_VALUE] = {};
        char comment[FLEN_COMMENT];
        // A matching card whose value cannot be parsed still counts as found, with empty text; the
        // number readers then leave their field alone.
        if (fits_parse_value(card, raw, comment, &status)) {
            value.clear();
            return true;
        }
        // Quotes go first, because the padding sits inside them: 'M31     ' becomes M31.
        value = WithoutTrailingBlanks(Unquoted(raw));
        return true;
    }
    return false;
}

void InitFitHead(TFitHead& header) {
    vastrelUtils::SetHeadNil(header);
    header.SWOWNER = kHeadNone;
}

void ReadKeyText(const TFitsFrame& frame, const std::string& key, std::string& field) {
    if (field != kHeadNone) return;
    std::string value;
    if (frame.FindKey(key, value)) field = value;
}

void ReadKeyInt(const TFitsFrame& frame, const std::string& key, int32_t& field) {
    if (field != -1) return;
    std::string value;
    // StrToInt throws on text such as "16.0", which ReadFitsHeader turns into kFitsOtherFailure.
    if (frame.FindKey(key, value) && !value.empty()) field = StrToInt(value);
}

void ReadKeyFloat(const TFitsFrame& frame, const std::string& key, double& field) {
    if (field != -1) return;
    std::string value;
    // IsNumericText looks at characters only: "abc" leaves the field unset, but "1-2" gets past it
    // and the conversion throws.
    if (frame.FindKey(key, value) && IsNumericText(value)) field = StrToFloatPointOrComma(value);
}

int ReadFitsHeader(const std::string& path, TFitHead& header) {
    TFitsFrame frame;
    try {
        if (const int status = frame.Open(path)) return status;
    } catch (const std::exception&) {
        return kFitsOtherFailure;
    }
    try {
        header.Records = frame.Lines();
        InitFitHead(header);
        header.FileName = frame.FileName();
        ReadKeyText(frame, "QVTID", header.QVTID);
        ReadKeyInt(frame, "DirCPl", header.DirCPl);
        header.NAXIS1 = frame.Width();
        header.NAXIS2 = frame.Height();
        ReadKeyInt(frame, "BITPIX", header.BITPIX);
        ReadKeyFloat(frame, "BZERO", header.BZERO);
        ReadKeyFloat(frame, "BSCALE", header.BSCALE);
        ReadKeyText(frame, "CREATOR", header.CREATOR);
        ReadKeyText(frame, "ORIGIN", header.ORIGIN);
        ReadKeyText(frame, "OBJECT", header.OBJECT);
        // The first of these three keys that is present wins; a FILTER with an empty value counts
        // too, since it replaces the mark.
        ReadKeyText(frame, "FILTER", header.Filter);
        ReadKeyText(frame, "FILTR", header.Filter);
        ReadKeyText(frame, "CLRBAND", header.Filter);
        ReadKeyText(frame, "TELESCOP", header.Telescope);
        ReadKeyInt(frame, "SNAPSHOT", header.SNAPSHOT);
        ReadKeyText(frame, "SWOWNER", header.SWOWNER);
        ReadKeyFloat(frame, "CRPIX1", header.CRPIX1);
        ReadKeyFloat(frame, "CROTA1", header.CROTA);
        ReadKeyFloat(frame, "CRPIX2", header.CRPIX2);
        ReadKeyFloat(frame, "CROTA2", header.CROTA);
        ReadKeyFloat(frame, "CD1_1", header.CD1_1);
        ReadKeyFloat(frame, "CD2_2", header.CD2_2);
        ReadKeyFloat(frame, "CD1_2", header.CD1_2);
        ReadKeyFloat(frame, "CD2_1", header.CD2_1);
    } catch (const std::exception&) {
        // An odd value (a key that should be a whole number and is not) must not end the
        // program that reads a survey; the caller learns it from the code.
        return kFitsOtherFailure;
    }
    return 0;
}
