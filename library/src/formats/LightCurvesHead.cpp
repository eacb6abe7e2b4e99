// XML head of a variable-star light-curve report.
#include "vastrel/time/Coords.h"
#include "vastrel/formats/LightCurves.h"
#include "vastrel/text/Text.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

// Builds one Note element whose children stand in the file in the order they are added here, then
// saves it. The result negates what SaveFile returns, so under TinyXML's convention true means the
// save failed.
bool sHeadLightCurve(const std::string& path, const TPorogs& settings, const THeadBlobs& frame, const TLocPhotoBlob& star,
                     const TLocPhotoBlob& comparison, const TLCTask& /*task*/, TReportVS& report) {
    TvastrelXmlDocument doc(path);
    // In TinyXML the parent owns a linked node, so what is created with new here is not deleted by
    // hand.
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* note = new TiXmlElement("Note");
    const auto add = [note](const std::string& name, const std::string& text) {
        note->LinkEndChild(setTextNode(name, text, ""));
    };
    const auto& b = star.Blob;
    add("Observatory", settings.BasicSettings.Observatory);
    add("Observer", settings.Curves.AAVSOCode);
    add("Telescope", settings.BasicSettings.Telescope);
    add("Instrument", frame.Head.Instrument);
    add("Filter", frame.Head.Filter);
    add("Exposure", Str9(frame.Head.ExposureTime, 2));
    add("Target", LocNAME(b));
    add("Position", RAToStr(b.RA, 2, ":", true) + " " + DEToStr(b.DE, 1, ":", true));
    add("MainComp", b.KNAME);
    note->LinkEndChild(setTextNode("Source", true, ""));
    // This value comes from the comparison star; the name and position above come from the
    // measured one.
    add("ReferenceMagnitude", Str9(LocMRef(comparison.Blob), 3));
    add("MagnitudeSystem", "User");
    add("TimeSystem", report.TimeSystem);
    add("Reduction", "Ensemble photometry with Orvex");
    note->LinkEndChild(setTextNode("Comment", true, ""));
    doc.LinkEndChild(note);
    return !doc.SaveFile();
}

}  // namespace vastrelUtils
