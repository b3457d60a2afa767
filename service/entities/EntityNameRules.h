#pragma once

#include <QObject>
#include <QString>

namespace OndrixService {

// Entity names are storage keys, that is file names in their group's folder, and the key
// ".default" holds the group's default pointer. The pages check a name with these rules before
// they offer it, and the storage model refuses any other. Lengths count UTF-16 units.
namespace EntityNameRule {

inline constexpr int kMaxLength = 128;
// The store's alias of a group's default entry.
inline constexpr const char* kReservedName = "default";

// Empty, or spaces only.
bool isBlank(const QString& name);
// Exactly kReservedName.
bool isReserved(const QString& name);
// 1 to kMaxLength units, no "/", "\" or control character (U+0000-U+001F, U+007F-U+009F), and
// no leading "." (".default" and hidden files).
bool hasStorableForm(const QString& name);
// Not blank, not reserved, and of storable form.
bool isStorable(const QString& name);

} // namespace EntityNameRule

// The same rules for QML, as the singleton EntityNames.
class EntityNames : public QObject {
    Q_OBJECT
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

public:
    explicit EntityNames(QObject* parent = nullptr) : QObject(parent) {}

    int maxLength() const { return EntityNameRule::kMaxLength; }
    Q_INVOKABLE bool isBlank(const QString& name) const { return EntityNameRule::isBlank(name); }
    Q_INVOKABLE bool isReserved(const QString& name) const { return EntityNameRule::isReserved(name); }
    Q_INVOKABLE bool hasStorableForm(const QString& name) const {
        return EntityNameRule::hasStorableForm(name);
    }
    Q_INVOKABLE bool isStorable(const QString& name) const { return EntityNameRule::isStorable(name); }
};

} // namespace OndrixService
