#pragma once
// The plate solution of a frame, as the processing modules store it in the header: a
// tangent point, a direction sign and two cubic polynomials of ten terms (X, Y, 1, XY,
// X^2, Y^2, X^3, Y^3, XY^2, X^2Y) that give the standard coordinates xi and eta
// (radians) of plate coordinates
//   X = x - (w * 0.5 + 0.5),   Y = (h - y) - (h * 0.5 + 0.5)
// of frame pixel (x, y). The tangent point is CRVAL minus the absolute CDELT: the keys
// are read with the convention of the modules that write them, half-pixel offsets and
// flipped Y included. The conversions are those of the library's plate value
// (vastrel/sky/SkyPlate.h), evaluated there and nowhere else.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vastrelUtils {
class SkyPlate;
}

class TFitsBitmap;

// The reader of the keys "TYPPLATE" ("QVT"), "CRVAL1/2", "CDELT1/2", "DIRCPL" and
// "CO1_1".."CO1_10", "CO2_1".."CO2_10".
class TKez2EquSysFmtQvt {
public:
    explicit TKez2EquSysFmtQvt(const TFitsBitmap& frame);
    ~TKez2EquSysFmtQvt();
    TKez2EquSysFmtQvt(const TKez2EquSysFmtQvt&) = delete;
    TKez2EquSysFmtQvt& operator=(const TKez2EquSysFmtQvt&) = delete;

    // Reads every key; false, and no solution, when one is missing or unreadable or the
    // plate type is not "QVT". Why is then in Reason().
    bool Read();
    const std::string& Reason() const { return reason_; }
    bool Valid() const { return plate_ != nullptr; }

    // Degrees, right ascension in 0 .. 360 (360 itself stays).
    void XYToRaDe(double x, double y, double& ra, double& de) const;
    // The frame pixel of a sky position; NaN when the linear part of the plate is
    // singular or the position lies a quarter turn or more from the tangent point.
    void RaDeToXY(double ra, double de, double& x, double& y) const;
    // The angular width and height of the frame, degrees.
    void GetFieldSize(double& width, double& height) const;

    int32_t Width = 0;
    int32_t Height = 0;
    double Ra0 = 0;  // degrees
    double De0 = 0;
    int32_t D = 0;
    // Elements 1 to 10 hold the coefficients; element 0 none.
    std::array<double, 11> CO1{};
    std::array<double, 11> CO2{};

private:
    bool Fail(const std::string& why);

    const TFitsBitmap& frame_;
    std::unique_ptr<vastrelUtils::SkyPlate> plate_;
    std::string reason_;
};

// The plate solution of one frame, read once when the frame is made: the processing's
// plate keys, or for a frame without plate constants (no CO1_n, CO2_n) and of no plate
// type QVT, its celestial WCS as the library's header reader takes it
// (vastrel/sky/WcsPlate.h: the WCS's plate about CRVAL). Without a valid solution every
// conversion gives NaN.
class TKez2EquSys {
public:
    explicit TKez2EquSys(const TFitsBitmap& frame);
    ~TKez2EquSys();
    TKez2EquSys(const TKez2EquSys&) = delete;
    TKez2EquSys& operator=(const TKez2EquSys&) = delete;

    // 1 when the solution was read completely, else 0.
    int32_t Valid = 0;
    // Why there is no solution, in a few words for the user; empty while Valid is 1.
    std::string Reason;

    void XYToRaDe(double x, double y, double& ra, double& de) const;
    void RaDeToXY(double ra, double de, double& x, double& y) const;
    void GetFieldSize(double& width, double& height) const;
    const TKez2EquSysFmtQvt& Reader() const { return *reader_; }
    // Whether the solution is the frame's WCS.
    bool FromWcs() const { return wcsPlate_ != nullptr; }

private:
    void ReadWcs(const TFitsBitmap& frame);

    std::unique_ptr<TKez2EquSysFmtQvt> reader_;
    std::unique_ptr<vastrelUtils::SkyPlate> wcsPlate_;
    int32_t width_ = 0, height_ = 0;
};
