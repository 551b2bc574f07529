#pragma once
// Region values: a province, city or county as stored in records and the settings, normally a name from xzqh,
// possibly with a six-character code and a colon in front.
#include <QString>

// The display form: when the first colon is the seventh byte of the code-page-936 text, the first seven bytes are
// dropped; otherwise the value is unchanged.
QString StripRegionCode(const QString &value);
