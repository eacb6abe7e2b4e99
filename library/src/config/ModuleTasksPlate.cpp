// Task files of plate solving, sky identification, catalogue queries and the
// satellite checker.
#include "ModuleTaskFile.h"
#include "vastrel/config/ModuleTasks.h"

namespace vastrelUtils {

using namespace moduletask;

// Everything goes straight under SkyIdent in call order, without containers. The values are plain
// texts passed on unchanged, so the series path is not trimmed as it is in sThresInterXML.
int sParamSkyIdentXML(const std::string& path, const std::string& SeriePath, const std::string& IDFrame,
                      const std::string& ConfigVastrelPath, const std::string& FitPath, const std::string& BlobPath,
                      const std::string& LogPath, const std::string& PIDPath, const std::string& ResPath) {
    TaskFile file(path, "SkyIdent");
    TiXmlElement* root = file.Root();
    Text(root, "IDFrame", IDFrame);
    Text(root, "FitPath", FitPath);
    Text(root, "BlobPath", BlobPath);
    Text(root, "ConfigVastrelPath", ConfigVastrelPath);
    Text(root, "SeriePath", SeriePath);
    Text(root, "ResPath", ResPath);
    Text(root, "LogPath", LogPath);
    Text(root, "PIDPath", PIDPath);
    return file.SaveCode();
}

int sThresPatternAstrometryNetXML(const std::string& path, const std::string& frame, const std::string& Language,
                                  const std::string& ConfigAstrometryPath, const std::string& ConfigVastrelPath,
                                  const std::string& ResPath, const std::string& LogPath,
                                  const std::string& SeriePath) {
    TaskFile file(path, "AstrometryPattern");
    TiXmlElement* root = file.Root();
    // The braces turn the single frame into the vector TextList wants, giving a FitsList with one
    // string.
    TextList(root, "FitsList", "string", {frame});
    Text(root, "Language", Language);
    Text(root, "ConfigAstrometryPath", ConfigAstrometryPath);
    Text(root, "ConfigVastrelPath", ConfigVastrelPath);
    Text(root, "ResPath", ResPath);
    Text(root, "LogPath", LogPath);
    Text(root, "SeriePath", SeriePath);
    return file.SaveCode();
}

int sAstrometryNetSettings(const std::string& path, const std::string& WCSPath, double ScaleLower,
                           double ScaleUpper) {
    TaskFile file(path, "AstrometrySettings");
    TiXmlElement* root = file.Root();
    // Only the WCS solution is asked for; the image is submitted private and unmodifiable.
    Text(root, "UseWCS", "true");
    Text(root, "UseCenterPixel", "true");
    Text(root, "WCSPath", WCSPath);
    // Results that are not asked for still get their elements, each path empty here and its flag
    // false in the next loop. RDLSPath pairs with UseRDLS, NewImagePath with UseNewImage and so
    // on; turning one on means changing both loops.
    for (const char* unused : {"RDLSPath", "AXYPath", "CorrPath", "CalibrationPath", "AnnotationsPath", "NewImagePath"})
        Text(root, unused, "");
    for (const char* off : {"UseNewImage", "UseRDLS", "UseAXY", "UseCorr", "UseCalibration", "UseAnnotations"})
        Text(root, off, "false");
    // The three permissions are written as the letter n, while the Use switches above are the
    // words true and false.
    Text(root, "AllowCommercialUse", "n");
    Text(root, "AllowModifications", "n");
    Text(root, "PubliclyVisible", "n");
    // Unit and type tell how the two bounds are to be read: "ul" gives the scale as a lower and an
    // upper limit, here in arcseconds per pixel. For a camera at 1.5 the caller might pass 1.2 and
    // 1.8, written as 1.200000 and 1.800000.
    Text(root, "ScaleUnits", "arcsecperpix");
    Text(root, "ScaleType", "ul");
    Fixed(root, "ScaleLower", ScaleLower, 6);
    Fixed(root, "ScaleUpper", ScaleUpper, 6);
    return file.SaveCode();
}

int sZolvixSettings(const std::string& path, const std::string& BlobPath, const std::string& FitPath,
                    const std::string& WCSPath, const std::string& LogPath, const std::string& ResPath,
                    double ScaleLower, double ScaleUpper, int32_t NAXIS1, int32_t NAXIS2, double CRVAL1,
                    double CRVAL2, double Radius) {
    // Same root name as in sAstrometryNetSettings but other contents, so the root alone does not
    // tell the two kinds of file apart.
    TaskFile file(path, "AstrometrySettings");
    TiXmlElement* root = file.Root();
    // A small "u", unlike the setting of the public service.
    Text(root, "useCenterPixel", "true");
    Text(root, "BlobPath", BlobPath);
    Text(root, "FitPath", FitPath);
    Text(root, "WCSPath", WCSPath);
    Text(root, "LogPath", LogPath);
    Text(root, "ResPath", ResPath);
    // No unit element goes with these bounds, unlike in sAstrometryNetSettings, so the caller has
    // to pass them in the unit the solver expects.
    Fixed(root, "ScaleLower", ScaleLower, 6);
    Fixed(root, "ScaleUpper", ScaleUpper, 6);
    Fixed(root, "CRVAL1", CRVAL1, 6);
    Fixed(root, "CRVAL2", CRVAL2, 6);
    Fixed(root, "Radius", Radius, 6);
    Int(root, "NAXIS1", NAXIS1);
    Int(root, "NAXIS2", NAXIS2);
    return file.SaveCode();
}

int sThresGetiNetXML(const std::string& path, double RA0, double DE0, double FOV, double VLim, double DATEOBS,
                     const std::string& TypeCat, const std::string& TypeMag, const std::string& Pathcat,
                     const std::string& PathRes, const std::string& PathOut, const std::string& PathLog) {
    TaskFile file(path, "VastrelPattern");
    TiXmlElement* root = file.Root();
    // ProcessingType is fixed here, whereas sThresInterXML and sThresCosmetic, which share the
    // VastrelPattern root, take it from the caller.
    Text(root, "ProcessingType", "GetiNet");
    Text(root, "TypeCat", TypeCat);
    Fixed(root, "RA0", RA0, 6);
    Fixed(root, "DE0", DE0, 6);
    Fixed(root, "FOV", FOV, 6);
    Fixed(root, "VLim", VLim, 6);
    Fixed(root, "DATEOBS", DATEOBS, 6);
    Text(root, "TypeMag", TypeMag);
    Text(root, "Pathcat", Pathcat);
    Text(root, "PathRes", PathRes);
    Text(root, "PathOut", PathOut);
    Text(root, "PathLog", PathLog);
    return file.SaveCode();
}

int sWCSXML(const std::string& path, const TAstroData& astro) {
    TaskFile file(path, "WCS");
    TiXmlElement* root = file.Root();
    const std::string matrix = "Transformation matrix coefficient";
    // Seven decimals of a degree are steps of 0.00036 arcseconds; the reference pixels below get
    // two decimals, a hundredth of a pixel.
    Fixed(root, "CRVAL1", astro.CRVAL1, 7, "World coordinate value (RA) at the reference point of Axis X[deg.]");
    Fixed(root, "CRVAL2", astro.CRVAL2, 7, "World coordinate value (DE) at the reference point of Axis Y[deg.]");
    Fixed(root, "CRPIX1", astro.CRPIX1, 2, "Reference point in the image for Axis X[pixel]");
    Fixed(root, "CRPIX2", astro.CRPIX2, 2, "Reference point in the image for Axis Y[pixel]");
    // The coefficients are in degrees per pixel by the FITS convention and therefore tiny: one
    // arcsecond per pixel is 0.0002777778. Six decimals would leave 0.000278, an error that grows
    // to about 3 arcseconds over 4000 pixels, so the precision must not be lowered to match the
    // other fields.
    Fixed(root, "CD1_1", astro.CD1_1, 10, matrix);
    Fixed(root, "CD1_2", astro.CD1_2, 10, matrix);
    Fixed(root, "CD2_1", astro.CD2_1, 10, matrix);
    Fixed(root, "CD2_2", astro.CD2_2, 10, matrix);
    Fixed(root, "FOCUS", astro.FOCUS, 2, "Focal length [mm]");
    Fixed(root, "FOV", astro.FOV, 2, "Field of view [arcmin]");
    Fixed(root, "SCALE", astro.SCALE, 2, "Pixel scale[arcsec per pixel]");
    Fixed(root, "Rotation", astro.Rotation, 2, "Camera rotation angle[deg.]");
    return file.SaveCode();
}

int sDunmere(const std::string& path, const std::string& date, const std::string& OutputPath,
             const std::string& ResPath, const std::string& LogPath, double alphaZero, double deltaZero,
             double radius, double latitude, double longitude, double altitude) {
    TaskFile file(path, "CheckerPattern");
    TiXmlElement* root = file.Root();
    Text(root, "OutputPath", OutputPath);
    Text(root, "ResPath", ResPath);
    Text(root, "LogPath", LogPath);
    // The pointing and the date belong to VastrelTelescope, and the site sits one level deeper in
    // its location. Containers are closed from the inside: location goes into the telescope, then
    // the telescope goes under the root.
    Container telescope = NewContainer("VastrelTelescope");
    TiXmlElement* t = telescope.get();
    Fixed(t, "alphaZero", alphaZero, 6);
    Fixed(t, "deltaZero", deltaZero, 6);
    Fixed(t, "radius", radius, 6);
    Text(t, "date", date);
    Container location = NewContainer("location");
    Fixed(location.get(), "latitude", latitude, 6);
    Fixed(location.get(), "longitude", longitude, 6);
    Fixed(location.get(), "altitude", altitude, 6);
    Add(t, std::move(location));
    Add(root, std::move(telescope));
    return file.SaveCode();
}

}  // namespace vastrelUtils
