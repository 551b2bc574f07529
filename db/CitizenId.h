#pragma once
// The citizen ID number test of the clergy screen. Two forms are accepted: the older 15-character number with a
// two-digit year (read as 19xx, no check character) and the 18-character number of GB 11643-1999 with a four-digit
// year and an ISO 7064 MOD 11-2 check character in the last place.
#include <QChar>
#include <QString>

// Returns the text to show the operator for the first thing wrong with the number, or an empty text when it
// passes. The caller trims the number and shows the text; nothing is shown here. Every character that the test
// reads as a number must be one of the ASCII digits 0 to 9; anything else is refused with its own message.
QString CheckCitizenId(const QString &number);

// The check character (a digit or a capital X) that the first 17 characters of an 18-character number call for.
// A null QChar when the text has fewer than 17 characters or a non-digit among its first 17.
QChar CitizenIdCheckChar(const QString &number);
