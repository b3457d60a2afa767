/*
 * Decides which entry names the store can take, by plain tests on UTF-16 units that neither change
 * the name nor touch the store. isStorable combines the other three, and StorageDataModel asks it
 * before it writes a new name.
 */
#include "entities/EntityNameRules.h"

#include <QLatin1Char>
#include <QLatin1String>

namespace OndrixService::EntityNameRule {

bool isBlank(const QString& name) {
    // An empty name skips the loop and counts as blank. A tab does not, but hasStorableForm
    // refuses it as a control character.
    for (const QChar c : name) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

bool isReserved(const QString& name) {
    return name == QLatin1String(kReservedName);
}

bool hasStorableForm(const QString& name) {
    if (name.isEmpty() || name.size() > kMaxLength || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        const ushort code = c.unicode();
        if (code == '/' || code == '\\' || code < 0x20 || (code >= 0x7f && code <= 0x9f))
            return false;
    }
    return true;
}

bool isStorable(const QString& name) {
    return !isBlank(name) && !isReserved(name) && hasStorableForm(name);
}

} // namespace OndrixService::EntityNameRule
