#pragma once
// What the clergy screen decides from the religion and sect texts alone: the sect and clergy-title choices, the
// prompt put into the religious-name field, and which texts are prompts rather than the operator's own. The screen
// applies these to its controls; keeping them apart lets them be checked without widgets. Every comparison with a
// religion or sect text is exact.
#include <QString>
#include <QStringList>

namespace clergy {

// Clergy-title choices: the sect decides when it is one of the three Buddhist sects, otherwise the religion.
QStringList titlesOf(const QString &sect, const QString &religion);

// The religious-name prompt of a religion ("填写法号" ...), empty for a religion without one.
QString religiousNamePrompt(const QString &religion);

// True for a text that is one of the religious-name prompts, exactly.
bool isReligiousNamePrompt(const QString &text);

// The religious-name field's text after a change of religion: the new religion's prompt replaces an empty field or
// an earlier prompt; a religion without a prompt removes an earlier prompt; a typed name stays.
QString religiousNameAfterReligionChange(const QString &current, const QString &religion);

// On entering the religious-name field, a text holding "填写" anywhere is taken for a prompt and cleared.
bool clearsOnEnter(const QString &religiousName);

// The placeholder the name field holds from the screen's creation until it or the ID field is first entered.
QString namePlaceholder();

// A one-line text box showing a prompt or the name placeholder adds no term to the record list's condition.
bool addsNoListTerm(const QString &text);

// Shown when the ID number field is left with a number of neither 15 nor 18 characters.
QString idLengthMessage();

} // namespace clergy
