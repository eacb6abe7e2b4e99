/*
 * Carries out one conversion by way of files: ConvertFile writes a task beside the input, runs the
 * converter on it, reads the result file and turns it into a log line. The small functions before
 * it derive the paths, folder, extension and format names that go into the task, and
 * MissingHeaderValue is meant to be asked before the first file. Success removes the task and
 * result files, while a failure leaves them for inspection. The settings functions are separate
 * from this and map two tables of keys to an INI file.
 */
#include "QuesselGuiModel.h"

#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "frontends/link/ConverterLink.h"
#include "frontends/runner/ProgramRunner.h"
#include "vastrel/files/Paths.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A dot counts as the start of an extension only after the last slash. "/a.b/obs" with ".result"
// gives "/a.b/obs.result", not "/a.result", and "/d/x.1.mea" loses just ".mea".
std::string WithExtension(const std::string& file, const std::string& ext) {
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return file.substr(0, dot) + ext;
    return file + ext;
}

std::string NameOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

}  // namespace

std::string InputFormatNameOf(int button) {
    switch (button) {
        case 1: return "mea";
        case 2: return "telegram";
        case 3: return "tdm";
        case 4: return "voved";
        default: return "";
    }
}

std::string OutputFormatNameOf(int button) {
    switch (button) {
        case 5: return "mea";
        case 6: return "telegram";
        case 7: return "tdm";
        case 8: return "voved";
        case 9: return "tdm.xml";
        default: return "";
    }
}

std::string TaskPathFor(const std::string& file) { return WithExtension(file, ".convert_xml"); }

std::string ResultPathFor(const std::string& file) { return WithExtension(file, ".result"); }

// A folder that does not exist is not created; the output then goes beside the input. A bare file
// name without a slash gives an empty folder.
std::string OutputFolderFor(const std::string& file, const std::string& folderText) {
    if (vastrelUtils::DirectoryExists(folderText)) return folderText;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string OutputExtension(bool autoExt, const std::string& outputFormat, const std::string& ownExt) {
    std::string ext = autoExt ? outputFormat : ownExt;
    // "mpc" becomes ".mpc", ".mpc" stays, and an empty text becomes ".", so the output of
    // "obs.mea" is then "obs.".
    if (ext.empty() || ext[0] != '.') ext = "." + ext;
    return ext;
}

std::string ConversionLogLine(const std::string& file, const std::string& inputFormat, const TFuncRes& res) {
    return "converting: " + NameOf(file) + " [" + inputFormat + "] -->" + res.comment +
           ", code=" + std::to_string(res.code) + " comment=" + res.text;
}

std::string MissingHeaderValue(const TConversionChoice& choice) {
    // Spaces and tabs alone count as nothing, and so does an empty text, where the search also
    // finds no character.
    const auto blank = [](const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; };
    if (blank(choice.station)) return "no station code: fill in \"Station code\" on the page \"headers\"";
    if ((choice.inputFormat == "mea" || choice.inputFormat == "voved") && blank(choice.originator))
        return "no originator code: fill in \"Originator code\" on the page \"headers\"";
    return std::string();
}

std::string ConvertFile(const std::string& file, const TConversionChoice& choice, const std::string& converterPath) {
    const std::string taskPath = TaskPathFor(file);
    const std::string resultPath = ResultPathFor(file);
    // A task or result written over the input would destroy the measurements.
    if (taskPath == file || resultPath == file) {
        // Happens for an input that itself ends in ".convert_xml" or ".result". Nothing is written
        // or run, and the refusal looks like any other failed conversion in the log.
        TFuncRes refused;
        refused.code = -3;
        refused.text = "input file = output file";
        refused.comment = file;
        return ConversionLogLine(file, choice.inputFormat, refused);
    }
    // The task names the result path, which is how the converter knows where to leave the outcome
    // read below.
    WriteConvertTask(taskPath, choice.inputFormat, choice.outputFormat, choice.originator, file,
                     OutputFolderFor(file, choice.outFolderText),
                     OutputExtension(choice.autoExt, choice.outputFormat, choice.ownExt), choice.referenceFrame,
                     choice.station, resultPath, "", "", choice.autoName, true, false, 0, 0, {}, {});
    RunProgram({taskPath}, converterPath, "", true, "", "");
    TFuncRes res;
    // The outcome is taken from the result file, not from the program run. If the converter never
    // started, the missing file shows up here as a nonzero code.
    ReadResultFile(resultPath, res);
    if (res.code == 0) {
        vastrelUtils::deletefile(taskPath);
        vastrelUtils::deletefile(resultPath);
    }
    return ConversionLogLine(file, choice.inputFormat, res);
}

std::string SettingsPath(const std::string& programFileName) {
    return (QDir::homePath() + "/." + Q(programFileName)).toStdString();
}

void LoadSettings(const std::string& path, TQuesselGuiSettings& settings) {
    QSettings ini(Q(path), QSettings::IniFormat);
    ini.beginGroup(kSettingsSection);
    // The loop goes over the keys the caller put in, so other keys in the file are ignored and an
    // empty map loads nothing.
    for (auto& [key, value] : settings.flags) {
        const QVariant v = ini.value(Q(key));
        if (!v.isValid()) continue;
        const QString t = v.toString().trimmed();
        // A key without a value leaves the flag as it was instead of turning it off.
        if (t.isEmpty()) continue;
        bool isNumber = false;
        const int n = t.toInt(&isNumber);
        // Numbers are true unless zero, so "1" and "2" are true and "0" is false. Other text is
        // true only as "true" in any case; "yes" is false.
        value = isNumber ? n != 0 : t.compare("true", Qt::CaseInsensitive) == 0;
    }
    for (auto& [key, value] : settings.texts) {
        const QVariant v = ini.value(Q(key));
        if (!v.isValid()) continue;
        // An unquoted text with commas comes back as a list.
        value = (v.type() == QVariant::StringList ? v.toStringList().join(",") : v.toString()).toStdString();
    }
}

void SaveSettings(const std::string& path, const TQuesselGuiSettings& settings) {
    QSettings ini(Q(path), QSettings::IniFormat);
    ini.beginGroup(kSettingsSection);
    // Ints, not bools: QSettings would write "true" and "false".
    for (const auto& [key, value] : settings.flags) ini.setValue(Q(key), value ? 1 : 0);
    for (const auto& [key, value] : settings.texts) ini.setValue(Q(key), Q(value));
    ini.endGroup();
    // Puts the file on disk before returning, so a window opened right after reads the new values.
    ini.sync();
}
