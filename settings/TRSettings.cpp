#include "settings/TRSettings.h"

#include "db/TPubDB.h"
#include "platform/AppError.h"
#include "platform/Codec.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "settings/MacAddress.h"

namespace {

const QString kClient = QStringLiteral("client");
const QString kXzqh = QStringLiteral("xzqh");
constexpr int kDefaultPageSize = 30;

struct TextKey
{
    const QString &section;
    const char *key;
    QString TRSettings::*field;
    int capacity;
    const char *repair;
};

} // namespace

QString TRSettings::path()
{
    return paths::filePath(QStringLiteral("config.ini"));
}

QString TRSettings::level() const
{
    if (usertype == QLatin1String("quanguo") || usertype == QLatin1String("sheng") || usertype == QLatin1String("shi"))
        return usertype;
    return QStringLiteral("xian");
}

void TRSettings::LoadSettings(TPubDB &db)
{
    IniFile ini(path());
    // A write that fails does not stop the load: every field gets its value first, then the first failure is
    // raised, so that the caller can go on with the values loaded.
    QString firstFailure;
    bool repaired = false;
    const auto write = [&](const QString &section, const QString &key, const QString &value) {
        try {
            ini.writeString(section, key, value);
        } catch (const AppError &e) {
            if (firstFailure.isEmpty())
                firstFailure = e.text();
        }
    };
    const TextKey keys[] = {
        {kClient, "Name", &TRSettings::Name, NameBytes, "-"},
        {kClient, "ID", &TRSettings::ID, IDBytes, "-"},
        {kXzqh, "sheng", &TRSettings::sheng, RegionBytes, "-"},
        {kXzqh, "shi", &TRSettings::shi, RegionBytes, "-"},
        {kXzqh, "xian", &TRSettings::xian, RegionBytes, "-"},
        {kXzqh, "usertype", &TRSettings::usertype, UsertypeBytes, "xian"},
    };
    for (const TextKey &k : keys) {
        const QString key = QString::fromLatin1(k.key);
        try {
            this->*k.field = codec::cutToBytes(ini.readString(k.section, key, QString()), k.capacity);
        } catch (const AppError &) {
            // A key that cannot be read takes its repair value, written back at once. A file that cannot be
            // read at all is not replaced by that write: it still holds the office's settings.
            this->*k.field = QString::fromLatin1(k.repair);
            repaired = true;
            write(k.section, key, this->*k.field);
        }
    }
    try {
        db.PageSize = ini.readInteger(kClient, QStringLiteral("pagesize"), kDefaultPageSize);
    } catch (const AppError &) {
        db.PageSize = kDefaultPageSize;
        repaired = true;
        write(kClient, QStringLiteral("pagesize"), QString::number(kDefaultPageSize));
    }
    // Every list statement divides by the page size.
    if (db.PageSize < 1)
        db.PageSize = kDefaultPageSize;
    UniqueID = codec::cutToBytes(getMacAddress(), UniqueIDBytes);
    write(kClient, QStringLiteral("UniqueID"), UniqueID);
    if (!firstFailure.isEmpty())
        throw AppError(repaired ? firstFailure + QStringLiteral("\n本次使用各项设置的修复值（用户级别为县级），设置文件保持原样。")
                                : firstFailure);
}

void TRSettings::SaveSettings(TPubDB &db)
{
    IniFile ini(path());
    UniqueID = codec::cutToBytes(getMacAddress(), UniqueIDBytes);
    ini.writeString(kClient, QStringLiteral("ID"), ID);
    ini.writeString(kClient, QStringLiteral("Name"), Name);
    ini.writeString(kClient, QStringLiteral("UniqueID"), UniqueID);
    ini.writeString(kClient, QStringLiteral("pagesize"), QString::number(db.PageSize));
    ini.writeString(kXzqh, QStringLiteral("sheng"), sheng);
    ini.writeString(kXzqh, QStringLiteral("shi"), shi);
    ini.writeString(kXzqh, QStringLiteral("xian"), xian);
    ini.writeString(kXzqh, QStringLiteral("usertype"), usertype);
}
