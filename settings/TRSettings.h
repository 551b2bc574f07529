#pragma once
// Settings: who and where this installation is. Kept in files/config.ini; every text field has a fixed capacity
// in bytes of code page 936, and a value copied in is cut at the last whole character that fits.
#include <QString>

class TPubDB;

class TRSettings
{
public:
    virtual ~TRSettings() = default;

    // Refreshes UniqueID and writes every key. Throws AppError when the file cannot be written.
    virtual void SaveSettings(TPubDB &db);
    // Reads the file into the fields and db.PageSize, then refreshes and writes UniqueID. A key that cannot be
    // read takes its repair value; when a write fails, every field is still set and then AppError is thrown.
    virtual void LoadSettings(TPubDB &db);

    QString ID;       // 16 bytes
    QString Name;     // 32 bytes
    QString UniqueID; // 32 bytes
    QString sheng;    // 30 bytes
    QString shi;      // 30 bytes
    QString xian;     // 30 bytes
    QString usertype; // 10 bytes

    enum Capacity { IDBytes = 16, NameBytes = 32, UniqueIDBytes = 32, RegionBytes = 30, UsertypeBytes = 10 };

    // The user level as it acts: "quanguo", "sheng", "shi", or "xian" for every other value.
    QString level() const;

    // files/config.ini of the program.
    static QString path();
};
