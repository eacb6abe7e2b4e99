// A frame of a series: opening (through the pack tool when packed), kind, observation
// time, pointing, plate, activation and release.
#include <QImage>

#include <cmath>
#include <cstdio>

#include "uKez2EquSys.h"
#include "uKezSurvey.h"
#include "uKezTools.h"
#include "vastrel/files/Paths.h"

namespace {

// Frames are made in the GUI thread only.
int64_t NextFitsId() {
    static int64_t last = 0;
    return ++last;
}

}  // namespace

int32_t GetFitsKind(const std::string& fileName) {
    return UpperCaseAscii(ExtractFileName(fileName)).rfind("STEP", 0) == 0 ? fkStep : fkRaw;
}

TKezFits::TKezFits(const std::string& fileName, TKezZone* zone)
    : fileName_(fileName), id_(NextFitsId()), zone_(zone) {
    OpenFile(fileName);
    try {
        bitmap_ = std::make_unique<QImage>();
        kind_ = GetFitsKind(fileName);
        ReadObsTime();
        ReadRa();
        ReadDec();
        ResetView();
        equSys_ = std::make_unique<TKez2EquSys>(*this);
    } catch (...) {
        // A frame that is not made leaves no unpacked copy behind.
        if (packed_) std::remove(openedName_.c_str());
        throw;
    }
}

TKezFits::~TKezFits() = default;

void TKezFits::OpenFile(const std::string& fileName) {
    openedName_ = fileName;
    packed_ = false;
    try {
        Open(fileName);
    } catch (const EFitsError&) {
        // Tile-compressed frames read as they are; one that does not, but that the pack
        // tool still calls packed, is read through the copy the tool unpacks.
        if (!IsPackedFits(fileName)) throw;
        std::string copy;
        UnpackFrame(copy, fileName);
        try {
            Open(copy);
        } catch (...) {
            std::remove(copy.c_str());
            throw;
        }
        packed_ = true;
        openedName_ = copy;
    }
}

void TKezFits::ReadObsTime() {
    obsTime_ = EncodeDate(1, 1, 1);
    obsTimeValid_ = false;
    TKezDateTime values[3] = {0, 0, 0};
    TFitsDateKind kinds[3] = {fdkNone, fdkNone, fdkNone};
    const char* keys[3] = {"DATE-OBS", "TIME-OBS", "DATE"};
    for (int i = 0; i < 3; ++i) kinds[i] = ReadKeyDateTime(keys[i], values[i]);
    int dateTime = -1, date = -1, time = -1;
    for (int i = 2; i >= 0; --i) {
        if (kinds[i] == fdkDateTime) dateTime = i;
        if (kinds[i] == fdkDate) date = i;
        if (kinds[i] == fdkTime) time = i;
    }
    if (dateTime >= 0) {
        obsTime_ = values[dateTime];
        obsTimeValid_ = true;
    } else if (date >= 0 && time >= 0) {
        obsTime_ = values[date] + values[time];
        obsTimeValid_ = true;
    }
    if (!obsTimeValid_) return;
    double exposure = 0;
    if (ReadKeyNumber("EXPOSURE", exposure) || ReadKeyNumber("EXPTIME", exposure)) {
        // An exposure that is none (negative, longer than a day, not finite) gives no
        // middle of the exposure, not one in another year.
        if (!(exposure >= 0 && exposure <= 86400)) {
            obsTime_ = EncodeDate(1, 1, 1);
            obsTimeValid_ = false;
            return;
        }
        // Whole milliseconds, halves to the even one.
        const double ms = std::nearbyint(exposure * 0.5 * 1000);
        obsTime_ += ms / 86400000.0;
    }
}

void TKezFits::ReadRa() {
    ra_ = 0;
    raValid_ = false;
    double v = 0;
    if (ReadKeyRa("RA", v)) {
        ra_ = v;
        raValid_ = true;
    }
}

void TKezFits::ReadDec() {
    dec_ = 0;
    decValid_ = false;
    double v = 0;
    if (ReadKeyDec("DEC", v)) {
        dec_ = v;
        decValid_ = true;
    }
}

void TKezFits::SetActive(bool value) {
    if (value == active_) return;
    if (value && zone_) {
        zone_->SetActive(true);
        TKezFits* current = zone_->GetActiveFits();
        if (current && current != this) current->SetActive(false);
    }
    active_ = value;
    TKezSurveyEventArgs args;
    args.Event = evnFitState;
    args.Zone = zone_;
    args.Fits = this;
    args.State = value;
    if (zone_) zone_->Fire(args);
    if (value)
        Redraw();
    else
        // The pixels of a frame not shown are read again when it shows again, so that
        // blinking through a long series does not keep every image in memory.
        ReleasePixels();
}

int32_t TKezFits::GetIndex(int32_t list) const { return zone_ ? zone_->IndexOfFits(fileName_, list) : -1; }

bool TKezFits::IsSingle() const { return zone_ && zone_->FitsCount(fkAll) == 1; }

TKezFits* TKezFits::GetBase() const { return zone_ ? zone_->GetBase() : nullptr; }

bool TKezFits::IsBase() const { return GetBase() == this; }

void TKezFits::Release() {
    // A frame being closed is closed once.
    if (releasing_ || !zone_) return;
    zone_->RemoveFits(GetIndex(kind_), kind_);
}

void TKezFits::Destroy() {
    SetActive(false);
    TKezSurveyEventArgs args;
    args.Event = evnFitFree;
    args.Zone = zone_;
    args.Fits = this;
    if (zone_) zone_->Fire(args);
    const std::string copy = packed_ ? openedName_ : std::string();
    zone_ = nullptr;
    bitmap_.reset();
    equSys_.reset();
    delete this;
    // The unpacked copy lives exactly as long as the frame.
    if (!copy.empty() && vastrelUtils::FileExists(copy)) std::remove(copy.c_str());
}

bool TKezFits::HasEquSys() const { return equSys_ && equSys_->Valid == 1; }

void TKezFits::XYToRaDe(double x, double y, double& ra, double& de) const { equSys_->XYToRaDe(x, y, ra, de); }

void TKezFits::RaDeToXY(double ra, double de, double& x, double& y) const { equSys_->RaDeToXY(ra, de, x, y); }

void TKezFits::GetFieldSize(double& width, double& height) const { equSys_->GetFieldSize(width, height); }
