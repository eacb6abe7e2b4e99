// TStorIni: the ini file on QSettings in ini format. Every value is stored as text, so
// the file reads the same whatever the locale and booleans come out as "1" and "0".
#include <QSettings>
#include <QString>
#include <QStringList>

#include "uKezProfile.h"
#include "uKezStrConvert.h"

// Keeps QSettings out of the header. The definition must come before the constructor and
// destructor below, which create and delete it.
struct TStorIni::Impl {
    explicit Impl(const std::string& fileName) : settings(QString::fromStdString(fileName), QSettings::IniFormat) {
        // The codec has to be set before the first access to the settings, or text outside ASCII
        // could be decoded with the default one.
        settings.setIniCodec("UTF-8");
    }
    QSettings settings;
};

namespace {

// QSettings takes the slash as the border between group and key: "TKezProfile" and "DevMode" name
// the key DevMode under [TKezProfile].
QString Key(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + "/" + QString::fromStdString(key);
}

}  // namespace

TStorIni::TStorIni(const std::string& fileName) : fileName_(fileName), impl_(std::make_unique<Impl>(fileName)) {}

TStorIni::~TStorIni() { impl_->settings.sync(); }

std::string TStorIni::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const QVariant v = impl_->settings.value(Key(section, key));
    // Only an absent key gives the default; a key stored with empty text returns that empty text.
    if (!v.isValid()) return defaultValue;
    // A hand-written value with unquoted commas comes back as a list.
    if (v.type() == QVariant::StringList) return v.toStringList().join(",").toStdString();
    return v.toString().toStdString();
}

void TStorIni::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    impl_->settings.setValue(Key(section, key), QString::fromStdString(value));
}

int TStorIni::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    bool ok = false;
    // An absent key arrives as empty text, which toInt refuses just as it refuses "12.5", so both
    // give the default.
    const int v = QString::fromStdString(ReadString(section, key, "")).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

void TStorIni::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

bool TStorIni::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    const QString s = QString::fromStdString(ReadString(section, key, "")).trimmed().toLower();
    if (s == "true") return true;
    if (s == "false") return false;
    // Other text counts by its number: "2" gives true, "0" false, and "yes" gives the default.
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v != 0 : defaultValue;
}

void TStorIni::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

double TStorIni::ReadFloat(const std::string& section, const std::string& key, double defaultValue) const {
    return StrToFloatDefDot(ReadString(section, key, ""), defaultValue);
}

void TStorIni::WriteFloat(const std::string& section, const std::string& key, double value) {
    WriteString(section, key, FloatToStrDot(value));
}

bool TStorIni::SectionExists(const std::string& section) const {
    // childGroups lists the top-level groups that contain keys, so a section is gone once its last
    // key is deleted.
    return impl_->settings.childGroups().contains(QString::fromStdString(section));
}

bool TStorIni::ValueExists(const std::string& section, const std::string& key) const {
    return impl_->settings.contains(Key(section, key));
}

void TStorIni::DeleteKey(const std::string& section, const std::string& key) { impl_->settings.remove(Key(section, key)); }

// The section name must not be empty: QSettings takes an empty name as every key in the file.
void TStorIni::EraseSection(const std::string& section) { impl_->settings.remove(QString::fromStdString(section)); }

// sync works both ways: it writes pending changes and takes in those another process has made to
// the file.
void TStorIni::UpdateFile() { impl_->settings.sync(); }
