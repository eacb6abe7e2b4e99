// The viewer's FITS picture: the header and size, its keys, a pixel, the histogram and a
// small rendering.
#include <QImage>

#include "FuzzInput.h"
#include "uFitsBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("picture.fits", data, size);
    orvexfuzz::GuardedAs<EFitsError>([&] {
        TFitsBitmap bitmap;
        bitmap.Open(path);
        std::string text;
        double number = 0;
        int32_t whole = 0;
        TKezDateTime when{};
        (void)bitmap.ReadKeyText("OBJECT", text);
        (void)bitmap.ReadKeyNumber("EXPTIME", number);
        (void)bitmap.ReadKeyInteger("NAXIS1", whole);
        (void)bitmap.ReadKeyDateTime("DATE-OBS", when);
        (void)bitmap.ReadKeyRa("RA", number);
        (void)bitmap.ReadKeyDec("DEC", number);
        (void)bitmap.PixelValue(1, 1);
        bitmap.BuildHistogram();
        QImage image;
        bitmap.RenderScene(image, 0, 0, 16, 16);
    });
    return 0;
}
